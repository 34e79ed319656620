// Replay adapters: a capture file's frames indicated on a thread of their own,
// at the file's pace or flat out.

#include "platform/ndis/replay_miniport.h"

#include "platform/ndis/capture_file_reader.h"
#include "platform/ndis/miniport.h"
#include "platform/ndis/ndis_core.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace quillet {

namespace {

using ndis_detail::AdapterProperties;
using ndis_detail::CaptureFile;

// The longest pause a file's time stamps may impose, and the pause before a
// looping file starts over.
constexpr auto kLongestGap = std::chrono::seconds(5);
constexpr auto kLoopPause = std::chrono::seconds(1);
// How often an unwanted replay looks again whether a protocol wants frames.
constexpr auto kIdlePoll = std::chrono::milliseconds(20);

class ReplayMiniport final : public ndis_detail::Miniport {
public:
    ReplayMiniport(std::string displayName, std::filesystem::path file, ReplayOptions options)
        : displayName_(std::move(displayName)), path_(std::move(file)), options_(options) {}
    ~ReplayMiniport() override { Stop(); }

    std::string Kind() const override { return "replay"; }

    AdapterProperties Properties() override {
        AdapterProperties p;
        p.currentAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xFE};
        p.permanentAddress = p.currentAddress;
        // Frames of a file may be as long as its records; nothing is cut.
        p.maximumFrameSize = ndis_detail::kMaximumCapturedFrame;
        p.maximumLookahead = ndis_detail::kMaximumCapturedFrame;
        p.linkSpeed = 1000000;
        p.connected = true;
        p.description = displayName_;
        std::lock_guard lock(mutex_);
        p.framesReceived = indicated_;
        return p;
    }

    NdisStatus Start(ndis_detail::MiniportSink* sink, bool) override {
        auto file = ndis_detail::ReadCaptureFile(path_);
        if (!file)
            return NDIS_STATUS_FAILURE;
        if (file->linkType != ndis_detail::kLinkTypeEthernet)
            return NDIS_STATUS_UNSUPPORTED_MEDIA;
        std::lock_guard lock(mutex_);
        file_ = std::move(*file);
        stop_ = false;
        thread_ = std::thread([this, sink] { Run(sink); });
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

    void Run(ndis_detail::MiniportSink* sink) {
        std::unique_lock lock(mutex_);
        const auto& frames = file_.frames;
        std::size_t next = 0;
        bool first = true;
        std::uint64_t previous = 0;
        while (!stop_) {
            if (next == frames.size()) {
                if (frames.empty() || !options_.loop) {
                    wake_.wait(lock, [this] { return stop_; });
                    break;
                }
                next = 0;
                first = true;
                if (options_.pace == ReplayPace::Recorded && !Pause(lock, kLoopPause))
                    break;
            }
            const auto& frame = frames[next];
            if (!first &&
                !Pause(lock, ReplayGap(options_.pace, previous, frame.timestampMicros,
                                       std::chrono::duration_cast<std::chrono::microseconds>(
                                           kLongestGap))))
                break;
            lock.unlock();
            const bool wanted = sink->Wanted();
            if (wanted) {
                const auto bytes = file_.FrameBytes(frame);
                sink->IndicateFrame(bytes.data(), frame.capturedLength, frame.wireLength);
            }
            lock.lock();
            if (!wanted) {
                first = true;
                if (!Pause(lock, kIdlePoll))
                    break;
                continue;
            }
            ++indicated_;
            previous = frame.timestampMicros;
            first = false;
            ++next;
        }
    }

    const std::string displayName_;
    const std::filesystem::path path_;
    const ReplayOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    CaptureFile file_;
    std::thread thread_;
    bool stop_ = false;
    std::uint64_t indicated_ = 0;
};

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::filesystem::path SampleCapturePath() {
    if (const char* env = std::getenv("QUILLET_SAMPLE_CAPTURE"); env != nullptr && *env != '\0')
        return env;
    const std::filesystem::path installed =
        std::filesystem::path(QUILLET_INSTALL_DATADIR) / "quillet" / "sample.cap";
    if (Exists(installed))
        return installed;
    return std::filesystem::path(QUILLET_SOURCE_TREE) / "data" / "sample.cap";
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
