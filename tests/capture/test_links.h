#pragma once

// Headless stand-ins for the view's side of the session: recorded messages,
// posted commands, statistics refreshes and sounds.

#include "app/capture/capture_session.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet::test {

class RecordingMessages final : public MessagePresenter {
public:
    void ShowMessage(std::u16string_view text) override {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(text);
    }
    std::vector<std::u16string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> messages_;
};

class RecordingCommands final : public CommandPoster {
public:
    void PostCommand(std::uint32_t command) override {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
    }
    std::vector<std::uint32_t> Commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> commands_;
};

class RecordingStatistics final : public StatisticsView {
public:
    void SetCounterCopy(const PacketCounts& counts) override {
        std::lock_guard lock(mutex_);
        copy_ = counts;
    }
    void Refresh() override {
        std::lock_guard lock(mutex_);
        refreshed_.push_back(copy_);
    }
    std::vector<PacketCounts> Refreshes() const {
        std::lock_guard lock(mutex_);
        return refreshed_;
    }

private:
    mutable std::mutex mutex_;
    PacketCounts copy_;
    std::vector<PacketCounts> refreshed_;
};

class CountingSound final : public PacketSoundPlayer {
public:
    void PlayPacketSound() override { ++plays; }
    std::atomic<int> plays{0};
};

struct TestLinks {
    std::shared_ptr<ListControl> packetList = std::make_shared<ListControl>(3);
    std::shared_ptr<ListControl> detailsList = std::make_shared<ListControl>(1);
    std::shared_ptr<RecordingMessages> messages = std::make_shared<RecordingMessages>();
    std::shared_ptr<RecordingCommands> commands = std::make_shared<RecordingCommands>();
    std::shared_ptr<RecordingStatistics> statistics = std::make_shared<RecordingStatistics>();
    std::shared_ptr<CountingSound> sound = std::make_shared<CountingSound>();

    SessionLinks Links() const {
        return SessionLinks{packetList, detailsList, statistics, messages,
                            commands,   sound,       nullptr};
    }
};

// Polls `done` until it holds or `limit` passes.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace quillet::test
