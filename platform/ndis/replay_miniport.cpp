// Replay adapters: a capture file's frames indicated on a thread of their own,
// at the file's pace or flat out, read through the capture-file reader's
// bounded window (never the whole file).

#include "platform/ndis/replay_miniport.h"

#include "capfile/capture_file_reader.h"
#include "platform/kernel/module_folder.h"
#include "platform/ndis/miniport.h"
#include "platform/ndis/ndis_core.h"
#include "platform/ndis/replay_schedule.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace quillet {

namespace {

using ndis_detail::AdapterProperties;
using Clock = std::chrono::steady_clock;

// The longest pause a file's time stamps may impose, and the pause before a
// looping file starts over.
constexpr auto kLongestGap = std::chrono::seconds(5);
constexpr auto kLoopPause = std::chrono::seconds(1);
// How often an unwanted replay looks again whether a protocol wants frames,
// and how often a replayed stream looks for input.
constexpr auto kIdlePoll = std::chrono::milliseconds(20);
// A replay this far behind its schedule starts a new one (ReplaySchedule).
constexpr auto kBehindLimit = std::chrono::seconds(1);

class ReplayMiniport final : public ndis_detail::Miniport {
public:
    ReplayMiniport(std::string displayName, std::filesystem::path file, ReplayOptions options)
        : displayName_(std::move(displayName)), path_(std::move(file)), options_(options) {}
    ~ReplayMiniport() override { Stop(); }

    std::string Kind() const override { return "replay"; }

    std::uint64_t IdleLooks() {
        std::lock_guard lock(mutex_);
        return idleLooks_;
    }

    AdapterProperties Properties() override {
        AdapterProperties p;
        p.currentAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xFE};
        p.permanentAddress = p.currentAddress;
        // Frames of a file may be as long as its records; nothing is cut.
        p.maximumFrameSize = capfile::kMaximumCapturedLength;
        p.maximumLookahead = capfile::kMaximumCapturedLength;
        p.linkSpeed = 1000000;
        p.connected = true;
        p.description = displayName_;
        std::lock_guard lock(mutex_);
        p.framesReceived = indicated_;
        return p;
    }

    NdisStatus Start(ndis_detail::MiniportSink* sink, bool) override {
        auto reader = capfile::CaptureFileReader::Open(path_.string());
        if (!reader)
            return reader.ErrorCode() == capfile::NotEthernet ? NDIS_STATUS_UNSUPPORTED_MEDIA
                                                              : NDIS_STATUS_FAILURE;
        std::lock_guard lock(mutex_);
        stop_ = false;
        thread_ = std::thread(
            [this, sink, r = std::make_shared<capfile::CaptureFileReader>(std::move(*reader))] {
                Run(sink, *r);
            });
        return NDIS_STATUS_SUCCESS;
    }

    void Stop() override {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake_.notify_all();
            thread = std::move(thread_);
        }
        if (thread.joinable())
            thread.join();
    }

    NdisStatus SetPromiscuous(bool) override { return NDIS_STATUS_SUCCESS; }
    // A file takes nothing back; sent frames are dropped as a cable-less
    // adapter would drop them.
    NdisStatus Send(std::span<const std::uint8_t>) override { return NDIS_STATUS_SUCCESS; }

private:
    // Waits up to `d`; false when asked to stop.
    template <typename Duration>
    bool Pause(std::unique_lock<std::mutex>& lock, Duration d) {
        if (d.count() > 0)
            wake_.wait_for(lock, d, [this] { return stop_; });
        return !stop_;
    }
    bool PauseUntil(std::unique_lock<std::mutex>& lock, Clock::time_point when) {
        wake_.wait_until(lock, when, [this] { return stop_; });
        return !stop_;
    }

    // Recorded pace follows ReplaySchedule: due times from the file's time
    // stamps, never from the time the previous indication ended.
    void Run(ndis_detail::MiniportSink* sink, capfile::CaptureFileReader& reader) {
        std::unique_lock lock(mutex_);
        ndis_detail::ReplaySchedule schedule(
            std::chrono::duration_cast<std::chrono::microseconds>(kLongestGap), kBehindLimit);
        capfile::Packet packet;
        bool holding = false; // `packet` is read and not indicated yet
        std::uint64_t thisPass = 0;
        while (!stop_) {
            if (!holding) {
                lock.unlock();
                const capfile::ReadStatus s = reader.Next(&packet);
                lock.lock();
                if (s == capfile::ReadStatus::Wait) {
                    lock.unlock();
                    reader.WaitForInput(-1, static_cast<int>(kIdlePoll.count()));
                    lock.lock();
                    continue;
                }
                if (s != capfile::ReadStatus::Packet) {
                    // The end, or a record cut short: what came before plays.
                    if (!options_.loop || thisPass == 0 || !reader.Rewind()) {
                        wake_.wait(lock, [this] { return stop_; });
                        break;
                    }
                    thisPass = 0;
                    schedule.Restart();
                    if (options_.pace == ReplayPace::Recorded && !Pause(lock, kLoopPause))
                        break;
                    continue;
                }
                holding = true;
            }
            if (options_.pace == ReplayPace::Recorded) {
                const std::uint64_t stamp = packet.seconds * 1000000u + packet.Microseconds();
                if (!PauseUntil(lock, schedule.Due(Clock::now(), stamp)))
                    break;
            }
            lock.unlock();
            const bool wanted = sink->Wanted();
            if (wanted)
                sink->IndicateFrame(packet.bytes.data(), packet.CapturedLength(), packet.wireLength,
                                    packet.link);
            lock.lock();
            if (!wanted) {
                ++idleLooks_;
                schedule.Restart();
                if (!Pause(lock, kIdlePoll))
                    break;
                continue;
            }
            ++indicated_;
            ++thisPass;
            holding = false;
        }
    }

    const std::string displayName_;
    const std::filesystem::path path_;
    const ReplayOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
    std::uint64_t indicated_ = 0;
    std::uint64_t idleLooks_ = 0; // frames held back while no binding wanted them
};

} // namespace

std::filesystem::path SampleCapturePath() {
    if (const char* env = std::getenv("QUILLET_SAMPLE_CAPTURE"); env != nullptr && *env != '\0')
        return env;
    // Relative to the private library folder this library was loaded from:
    // lib/quillet/../../share/quillet installed, the same in the build tree.
    const auto library = ModuleFolderOf(reinterpret_cast<const void*>(&SampleCapturePath));
    if (!library)
        return std::filesystem::path(QUILLET_SAMPLE_FOLDER_FROM_LIBRARY) / "sample.cap";
    return (*library / QUILLET_SAMPLE_FOLDER_FROM_LIBRARY / "sample.cap").lexically_normal();
}

std::optional<std::uint64_t> ReplayIdleLooks(std::string_view name) {
    auto slot = ndis_detail::FindAdapter(name);
    if (!slot)
        return std::nullopt;
    auto* replay = dynamic_cast<ReplayMiniport*>(&slot->TheMiniport());
    if (replay == nullptr)
        return std::nullopt;
    return replay->IdleLooks();
}

bool AddReplayAdapter(std::string_view name, std::string_view displayName,
                      const std::filesystem::path& file, const ReplayOptions& options) {
    return ndis_detail::AddAdapter(
        name, displayName,
        std::make_unique<ReplayMiniport>(std::string(displayName), file, options));
}

namespace ndis_detail {

bool AddReplayAdapterWhileStarting(std::string_view name, std::string_view displayName,
                                   const std::filesystem::path& file,
                                   const ReplayOptions& options) {
    return AddAdapterWhileStarting(
        name, displayName,
        std::make_unique<ReplayMiniport>(std::string(displayName), file, options));
}

} // namespace ndis_detail

std::chrono::microseconds ReplayGap(ReplayPace pace, std::uint64_t previousMicros,
                                    std::uint64_t nextMicros, std::chrono::microseconds limit) {
    if (pace == ReplayPace::FlatOut || nextMicros <= previousMicros)
        return std::chrono::microseconds(0);
    const std::uint64_t gap = nextMicros - previousMicros;
    const auto bound = static_cast<std::uint64_t>(limit.count() < 0 ? 0 : limit.count());
    return std::chrono::microseconds(static_cast<std::int64_t>(gap < bound ? gap : bound));
}

} // namespace quillet
