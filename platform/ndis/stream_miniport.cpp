// Stream adapters: a capture stream's frames indicated on a thread of their
// own as they arrive.

#include "platform/ndis/stream_miniport.h"

#include "capfile/capture_file_reader.h"
#include "platform/ndis/miniport.h"
#include "platform/ndis/ndis_core.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace quillet {

namespace {

using ndis_detail::AdapterProperties;

// How often a stream that no binding wants looks again.
constexpr int kIdlePollMilliseconds = 20;
// How long after a binding first wants frames a stream nobody released starts.
constexpr auto kSettle = std::chrono::milliseconds(500);
// At most this many frames go up in one batch: a binding that is closing
// waits for the batch's end.
constexpr int kBatchFrames = 256;

class StreamMiniport final : public ndis_detail::Miniport {
public:
    StreamMiniport(std::string displayName, std::string path)
        : displayName_(std::move(displayName)), path_(std::move(path)),
          wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StreamMiniport() override {
        Stop();
        if (wakeFd_ >= 0)
            close(wakeFd_);
    }

    std::string Kind() const override { return "stream"; }

    AdapterProperties Properties() override {
        AdapterProperties p;
        p.currentAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xFD};
        p.permanentAddress = p.currentAddress;
        // A stream's frames are as long as its records; nothing is cut here.
        p.maximumFrameSize = capfile::kMaximumCapturedLength;
        p.maximumLookahead = capfile::kMaximumCapturedLength;
        p.connected = true;
        p.description = displayName_;
        p.framesReceived = indicated_.load();
        return p;
    }

    NdisStatus Start(ndis_detail::MiniportSink* sink, bool) override {
        std::lock_guard control(control_);
        if (!reader_) {
            auto reader = capfile::CaptureFileReader::Open(path_);
            if (!reader) {
                Finish(reader.ErrorCode());
                return NDIS_STATUS_OPEN_FAILED;
            }
            reader_.emplace(std::move(*reader));
        }
        stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd_ < 0)
            return NDIS_STATUS_RESOURCES;
        thread_ = std::thread([this, sink] { Run(sink); });
        return NDIS_STATUS_SUCCESS;
    }

    void Stop() override {
        std::lock_guard control(control_);
        released_ = false; // the next capture is set up anew
        if (!thread_.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
        thread_.join();
        close(stopFd_);
        stopFd_ = -1;
    }

    NdisStatus SetPromiscuous(bool) override { return NDIS_STATUS_SUCCESS; }
    // A stream takes nothing back.
    NdisStatus Send(std::span<const std::uint8_t>) override { return NDIS_STATUS_SUCCESS; }

    // The capture is set up: a stream resting until then goes on at once.
    void Release() {
        released_ = true;
        const std::uint64_t one = 1;
        if (wakeFd_ >= 0) [[maybe_unused]]
            const ssize_t n = write(wakeFd_, &one, sizeof one);
    }

    StreamInputState State() const {
        std::lock_guard lock(stateMutex_);
        StreamInputState s = state_;
        s.accepted = accepted_.load();
        return s;
    }

private:
    void Finish(std::uint32_t error) {
        std::lock_guard lock(stateMutex_);
        state_.ended = true;
        state_.error = error;
    }

    // False when asked to stop within `milliseconds`.
    bool Rest(int milliseconds) const {
        pollfd wait[2] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(wait, 2, milliseconds) <= 0)
            return true;
        if ((wait[0].revents & POLLIN) != 0)
            return false;
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
        return true;
    }

    void Run(ndis_detail::MiniportSink* sink) {
        // The stream's writer waits while a binding has no room: nothing is
        // dropped here.
        ndis_detail::MarkReceiveThreadLossless();
        capfile::CaptureFileReader& reader = *reader_;
        std::optional<std::chrono::steady_clock::time_point> wantedSince;
        for (;;) {
            if (!sink->Wanted()) {
                wantedSince.reset();
                if (!Rest(kIdlePollMilliseconds))
                    return;
                continue;
            }
            if (!released_.load()) {
                const auto now = std::chrono::steady_clock::now();
                if (!wantedSince)
                    wantedSince = now;
                if (now - *wantedSince < kSettle) {
                    if (!Rest(kIdlePollMilliseconds))
                        return;
                    continue;
                }
                released_ = true;
            }
            capfile::ReadStatus s = capfile::ReadStatus::Packet;
            sink->ReceiveBatch([&](ndis_detail::FrameBatch& batch) {
                // The frames that have come together: one look at the bindings
                // and one wake-up of the reader for all of them. Each frame is
                // still stamped by the driver as it is stored (no arrival
                // counter), as before.
                int taken = 0;
                std::uint64_t accepted = 0;
                while (taken < kBatchFrames) {
                    s = reader.Next(&packet_);
                    if (s != capfile::ReadStatus::Packet)
                        break;
                    const bool took = batch.Indicate(packet_.bytes.data(), packet_.CapturedLength(),
                                                     packet_.wireLength, packet_.link, 0);
                    ++taken;
                    // A frame not taken may be one that a closing binding
                    // refused after waiting for room: the batch ends, so that
                    // the frames behind it stay in the stream for the next
                    // capture rather than going the same way.
                    if (!took)
                        break;
                    ++accepted;
                }
                // Counted once a batch: a locked add per frame would wait for
                // the frame's stores into the ring to leave the core.
                indicated_.fetch_add(static_cast<std::uint64_t>(taken));
                accepted_.fetch_add(accepted);
                return taken;
            });
            if (s == capfile::ReadStatus::Packet)
                continue;
            if (s == capfile::ReadStatus::Wait) {
                reader.WaitForInput(stopFd_, -1);
                if (!Rest(0))
                    return;
                continue;
            }
            Finish(s == capfile::ReadStatus::Error ? reader.ErrorCode() : 0);
            return;
        }
    }

    const std::string displayName_;
    const std::string path_;
    std::mutex control_; // Start and Stop
    std::optional<capfile::CaptureFileReader> reader_;
    capfile::Packet packet_; // the receive thread's
    std::thread thread_;
    int stopFd_ = -1;
    const int wakeFd_; // Release's: ends a rest early
    std::atomic<bool> released_{false};
    std::atomic<std::uint64_t> indicated_{0};
    std::atomic<std::uint64_t> accepted_{0};
    mutable std::mutex stateMutex_;
    StreamInputState state_;
};

} // namespace

std::string StreamDisplayName(std::string_view path) {
    std::string text;
    if (path == "-") {
        text = "Capture stream on standard input";
    } else {
        const std::size_t slash = path.rfind('/');
        text = "Capture stream from " +
               std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    return ndis_detail::FitDisplayName(std::move(text));
}

bool AddStreamAdapter(std::string_view name, std::string_view displayName, std::string path) {
    return ndis_detail::AddAdapter(
        name, displayName,
        std::make_unique<StreamMiniport>(std::string(displayName), std::move(path)));
}

bool ReleaseStreamAdapter(std::string_view name) {
    auto slot = ndis_detail::FindAdapter(name);
    auto* stream = slot ? dynamic_cast<StreamMiniport*>(&slot->TheMiniport()) : nullptr;
    if (stream == nullptr)
        return false;
    stream->Release();
    return true;
}

std::optional<StreamInputState> StreamAdapterState(std::string_view name) {
    auto slot = ndis_detail::FindAdapter(name);
    if (!slot)
        return std::nullopt;
    auto* stream = dynamic_cast<StreamMiniport*>(&slot->TheMiniport());
    if (stream == nullptr)
        return std::nullopt;
    return stream->State();
}

namespace ndis_detail {

bool AddStreamAdapterWhileStarting(std::string_view name, std::string_view displayName,
                                   std::string path) {
    return AddAdapterWhileStarting(
        name, displayName,
        std::make_unique<StreamMiniport>(std::string(displayName), std::move(path)));
}

} // namespace ndis_detail

} // namespace quillet
