#include "platform/ndis/live_miniport.h"

#include "platform/kernel/last_error.h"
#include "platform/kernel/time.h"
#include "platform/ndis/live_interfaces.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace quillet::ndis_detail {

namespace {

// How long the kernel holds a partly filled block of frames before it hands
// the block up: the longest a quiet capture waits to see a frame.
constexpr int kBlockTimeoutMilliseconds = 10;
// The kernel's buffer: frames are packed into it as they come (no slot of
// the snapshot's size per frame), so it holds bursts of about 200,000 small
// frames or 20,000 full-sized ones while the reader is busy.
constexpr int kKernelBufferBytes = 32 * 1024 * 1024;
// Frames taken off the kernel's buffer and indicated in one batch; the
// bindings' receive-complete notice follows each batch.
constexpr int kBatchFrames = 256;
// The receive thread looks at its stop signal at least this often.
constexpr int kPollMilliseconds = 200;
// How long a receive thread rests after an error while its interface is down.
constexpr int kRetryMilliseconds = 500;

// "You don't have permission to capture on that device (socket: Operation not
// permitted)": the status's text and the handle's detail, as libpcap gives them.
std::string ActivationFailure(pcap_t* p, int status) {
    const std::string detail = pcap_geterr(p);
    if (status == PCAP_ERROR)
        return detail;
    std::string text = pcap_statustostr(status);
    if (!detail.empty() && detail != text)
        text += " (" + detail + ")";
    return text;
}

class LiveMiniport final : public Miniport {
public:
    LiveMiniport(std::string interfaceName, std::string displayName)
        : interface_(std::move(interfaceName)), displayName_(std::move(displayName)) {}
    ~LiveMiniport() override { Stop(); }

    std::string Kind() const override { return "live"; }

    AdapterProperties Properties() override {
        AdapterProperties p = ReadLiveProperties(interface_, displayName_);
        p.framesDroppedNoBuffer = KernelDrops();
        return p;
    }

    NdisStatus Start(MiniportSink* sink, bool promiscuous) override {
        std::lock_guard control(control_);
        sink_ = sink;
        {
            std::lock_guard lock(pcapMutex_);
            droppedBefore_ = 0;
            kernelDrops_ = 0;
        }
        return Activate(promiscuous);
    }

    void Stop() override {
        std::lock_guard control(control_);
        Deactivate();
        sink_ = nullptr;
    }

    // Promiscuous mode is fixed when a capture handle is activated, so the
    // handle is made again; frames arriving in between are not seen.
    NdisStatus SetPromiscuous(bool promiscuous) override {
        std::lock_guard control(control_);
        if (sink_ == nullptr)
            return NDIS_STATUS_ADAPTER_NOT_OPEN;
        Deactivate();
        const NdisStatus status = Activate(promiscuous);
        if (status != NDIS_STATUS_SUCCESS)
            Activate(!promiscuous);
        return status;
    }

    NdisStatus Send(std::span<const std::uint8_t> frame) override {
        if (frame.size() < kMacHeaderSize || frame.size() > maximumTotalSize_.load())
            return NDIS_STATUS_INVALID_PACKET;
        std::lock_guard lock(pcapMutex_);
        if (pcap_ == nullptr)
            return NDIS_STATUS_ADAPTER_NOT_OPEN;
        const int sent = pcap_inject(pcap_, frame.data(), frame.size());
        return sent == static_cast<int>(frame.size()) ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
    }

private:
    // A capture handle for the interface, not yet activated.
    pcap_t* Create(bool promiscuous, std::uint32_t snapshot, bool ownBuffer, char* error) {
        pcap_t* p = pcap_create(interface_.c_str(), error);
        if (p == nullptr)
            return nullptr;
        // Not immediate mode: that would give every frame a kernel slot of
        // the snapshot's size, and a 64 KiB snapshot leaves room for a handful.
        pcap_set_immediate_mode(p, 0);
        pcap_set_snaplen(p, static_cast<int>(snapshot));
        pcap_set_promisc(p, promiscuous ? 1 : 0);
        pcap_set_timeout(p, kBlockTimeoutMilliseconds);
        // The kernel's time stamps to the nanosecond where it gives them.
        (void)pcap_set_tstamp_precision(p, PCAP_TSTAMP_PRECISION_NANO);
        if (ownBuffer)
            pcap_set_buffer_size(p, kKernelBufferBytes);
        return p;
    }

    // With control_ held.
    NdisStatus Activate(bool promiscuous) {
        char error[PCAP_ERRBUF_SIZE] = {};
        const AdapterProperties properties = ReadLiveProperties(interface_, displayName_);
        // Whole frames: every frame the kernel hands up, super-frames included.
        const std::uint32_t snapshot = properties.maximumLookahead + kMacHeaderSize;
        pcap_t* p = Create(promiscuous, snapshot, true, error);
        if (p == nullptr) {
            SetLastErrorText(error);
            return NDIS_STATUS_ADAPTER_NOT_FOUND;
        }
        int activated = pcap_activate(p);
        if (activated < 0) {
            // Perhaps the buffer is more than this process may lock: the
            // kernel's default then.
            pcap_close(p);
            p = Create(promiscuous, snapshot, false, error);
            if (p == nullptr) {
                SetLastErrorText(error);
                return NDIS_STATUS_ADAPTER_NOT_FOUND;
            }
            activated = pcap_activate(p);
        }
        if (activated < 0) {
            // libpcap's own reason reaches whoever shows the failed open.
            SetLastErrorText(ActivationFailure(p, activated));
            pcap_close(p);
            return NDIS_STATUS_OPEN_FAILED;
        }
        // DLT and capture-file numbers agree for every kind but raw IP,
        // whose DLT (12) the mapping knows too.
        const std::optional<LinkKind> link =
            LinkKindOfFileLinkType(static_cast<std::uint32_t>(pcap_datalink(p)));
        if (!link) {
            pcap_close(p);
            return NDIS_STATUS_UNSUPPORTED_MEDIA;
        }
        link_ = *link;
        nanosecondStamps_ = pcap_get_tstamp_precision(p) == PCAP_TSTAMP_PRECISION_NANO;
        maximumTotalSize_ = properties.maximumFrameSize + kMacHeaderSize;
        const int fd = pcap_get_selectable_fd(p);
        const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0 || stop < 0 || pcap_setnonblock(p, 1, error) != 0) {
            if (stop >= 0)
                close(stop);
            pcap_close(p);
            return NDIS_STATUS_FAILURE;
        }
        {
            std::lock_guard lock(pcapMutex_);
            pcap_ = p;
        }
        stopFd_ = stop;
        thread_ = std::thread([this, fd, stop] { Receive(fd, stop); });
        return NDIS_STATUS_SUCCESS;
    }

    // With control_ held.
    void Deactivate() {
        if (!thread_.joinable())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
        thread_.join();
        close(stopFd_);
        stopFd_ = -1;
        std::lock_guard lock(pcapMutex_);
        // A new handle counts from 0: keep what this one counted.
        droppedBefore_ += HandleDrops();
        kernelDrops_ = droppedBefore_;
        pcap_close(pcap_);
        pcap_ = nullptr;
    }

    // The kernel's drops on the current handle; with pcapMutex_ held.
    std::uint64_t HandleDrops() {
        pcap_stat stats{};
        if (pcap_ == nullptr || pcap_stats(pcap_, &stats) != 0)
            return 0;
        return stats.ps_drop;
    }

    // Frames the kernel dropped for want of room in the capture's buffer
    // since the first binding opened the adapter, as the receive thread last
    // read them: a query never waits for a batch (whose receive handler may
    // be waiting for room).
    std::uint64_t KernelDrops() const { return kernelDrops_.load(); }

    // On the receive thread.
    void PublishDrops() {
        std::lock_guard lock(pcapMutex_);
        kernelDrops_ = droppedBefore_ + HandleDrops();
    }

    // False when asked to stop within `milliseconds`.
    static bool Rest(int stop, int milliseconds) {
        pollfd wait = {stop, POLLIN, 0};
        return poll(&wait, 1, milliseconds) == 0;
    }

    // The kernel stamps each frame with the system time at its arrival; the
    // offset turns that into the performance counter at the same moment.
    // Read once per batch: both clocks run at the same rate between two
    // batches, unless the system time is set.
    static std::int64_t SystemTimeToCounter() {
        timespec now{};
        const auto counter = static_cast<std::int64_t>(QueryPerformanceCounter());
        clock_gettime(CLOCK_REALTIME, &now);
        return counter - (static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
    }

    // The performance counter when the frame arrived; 0 (unknown) for a time
    // stamp that maps before the counter's start.
    std::uint64_t ArrivalCounter(const timeval& stamp) const {
        const std::int64_t fraction =
            nanosecondStamps_ ? stamp.tv_usec : static_cast<std::int64_t>(stamp.tv_usec) * 1000;
        const std::int64_t counter =
            static_cast<std::int64_t>(stamp.tv_sec) * 1000000000 + fraction + batchOffset_;
        return counter > 0 ? static_cast<std::uint64_t>(counter) : 0;
    }

    static void OnFrame(u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
        auto* self = reinterpret_cast<LiveMiniport*>(user);
        self->batch_->Indicate(bytes, header->caplen, header->len, self->link_,
                               self->ArrivalCounter(header->ts));
    }

    // Frames are taken off the kernel's buffer in batches and indicated in
    // place; the bindings hear of each batch's end once. The capture handle's
    // lock is held for a batch, so a send on the adapter waits for the batch
    // to end: a protocol's receive handler must not wait for a thread that
    // sends on the same adapter.
    void Receive(int fd, int stop) {
        // A frame a protocol cannot take at once waits in the kernel's buffer.
        MarkReceiveThreadMayWait();
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        for (;;) {
            fds[0].revents = 0;
            fds[1].revents = 0;
            const int ready = poll(fds, 2, kPollMilliseconds);
            if (ready < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            if (fds[0].revents & POLLNVAL)
                return;
            // A bounded number of batches, so that a stop request is seen
            // under heavy traffic. An error (POLLERR included) surfaces from
            // pcap.
            for (int round = 0; round < 16; ++round) {
                // The batch's bindings are looked up once; its frames are
                // indicated as pcap hands them over.
                const int taken = sink_->ReceiveBatch([this](FrameBatch& batch) {
                    std::lock_guard lock(pcapMutex_);
                    batch_ = &batch;
                    batchOffset_ = SystemTimeToCounter();
                    const int n = pcap_dispatch(pcap_, kBatchFrames, &OnFrame,
                                                reinterpret_cast<u_char*>(this));
                    batch_ = nullptr;
                    return n;
                });
                if (taken == 0)
                    break;
                if (taken < 0) {
                    // Gone for good: NDIS takes the adapter away from its
                    // protocols. Only down: the capture resumes once it is up.
                    if (!DescribeLiveInterface(interface_)) {
                        sink_->AdapterRemoved();
                        return;
                    }
                    if (!Rest(stop, kRetryMilliseconds))
                        return;
                    break;
                }
            }
            // What the kernel dropped happened before these batches were
            // taken: now it is known.
            PublishDrops();
        }
    }

    const std::string interface_;
    const std::string displayName_;
    std::mutex control_;   // Start, Stop and SetPromiscuous
    std::mutex pcapMutex_; // the capture handle: receiving and sending
    pcap_t* pcap_ = nullptr;
    MiniportSink* sink_ = nullptr;
    LinkKind link_ = LinkKind::Ethernet; // of the capture handle, set before the thread starts
    bool nanosecondStamps_ = false;      // pcap's time stamps: ns, else us; as link_
    FrameBatch* batch_ = nullptr;        // the batch being taken; receive thread's
    std::int64_t batchOffset_ = 0;       // system time to counter, for batch_; receive thread's
    std::atomic<std::uint32_t> maximumTotalSize_{0}; // MTU + MAC header, read at activation
    std::uint64_t droppedBefore_ = 0;                // kernel drops of earlier handles; pcapMutex_
    std::atomic<std::uint64_t> kernelDrops_{0};      // published by the receive thread
    std::thread thread_;
    int stopFd_ = -1;
};

} // namespace

std::unique_ptr<Miniport> MakeLiveMiniport(std::string interfaceName, std::string displayName) {
    return std::make_unique<LiveMiniport>(std::move(interfaceName), std::move(displayName));
}

} // namespace quillet::ndis_detail
