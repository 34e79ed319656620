#pragma once

// The capture session's ports on the Qt side. The capture thread may call each of them;
// none waits for the interface thread: work for the interface thread is posted to the
// receiver object and runs there later. A call made on the interface thread itself runs
// at once (a failed Start Capture shows its message before the command returns).
//
// The receiver may go away while the session (and a capture thread that was let go)
// still holds the ports: Detach() makes every later call a no-op.

#include "app/capture/session_ports.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace quillet::ui {

// Runs functions on the receiver's thread, from any thread, never waiting.
class UiPoster {
public:
    explicit UiPoster(QObject* receiver) : receiver_(receiver) {}
    // Posts `work`; runs it at once when called on the receiver's thread and `direct`.
    void Post(std::function<void()> work, bool direct);
    void Detach();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

// `show` runs on the interface thread; it may use the receiver freely, because work
// for a receiver that has gone is never run.
class UiMessagePresenter final : public MessagePresenter {
public:
    UiMessagePresenter(std::shared_ptr<UiPoster> poster, std::function<void(const QString&)> show)
        : poster_(std::move(poster)), show_(std::move(show)) {}
    void ShowMessage(std::u16string_view text) override;

private:
    std::shared_ptr<UiPoster> poster_;
    std::function<void(const QString&)> show_;
};

class UiCommandPoster final : public CommandPoster {
public:
    UiCommandPoster(std::shared_ptr<UiPoster> poster, std::function<void(int)> run)
        : poster_(std::move(poster)), run_(std::move(run)) {}
    // Always posted, also from the interface thread: the stop it asks for waits for the
    // capture thread, which must not be the caller.
    void PostCommand(std::uint32_t command) override;

private:
    std::shared_ptr<UiPoster> poster_;
    std::function<void(int)> run_;
};

// Carries the capture thread's counter copies to the statistics feed. Refreshes that
// arrive faster than the interface thread takes them are merged: one delivery of the
// latest copy is pending at a time.
class UiStatisticsRelay final : public StatisticsView,
                                public std::enable_shared_from_this<UiStatisticsRelay> {
public:
    UiStatisticsRelay(std::shared_ptr<UiPoster> poster,
                      std::function<void(const PacketCounts&)> deliver)
        : poster_(std::move(poster)), deliver_(std::move(deliver)) {}
    void SetCounterCopy(const PacketCounts& counters) override;
    void Refresh() override;
    PacketCounts LastCopy() const;

private:
    std::shared_ptr<UiPoster> poster_;
    std::function<void(const PacketCounts&)> deliver_;
    mutable std::mutex mutex_;
    PacketCounts copy_;
    bool pending_ = false;
};

} // namespace quillet::ui
