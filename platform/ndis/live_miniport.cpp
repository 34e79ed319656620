#include "platform/ndis/live_miniport.h"

#include "platform/ndis/live_interfaces.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace quillet::ndis_detail {

namespace {

// Enough for any frame an interface hands up, offloaded super-frames included.
constexpr int kSnapshotLength = 262144;
// The receive thread looks at its stop signal at least this often.
constexpr int kPollMilliseconds = 200;
// How long a receive thread rests after an error while its interface is down.
constexpr int kRetryMilliseconds = 500;

class LiveMiniport final : public Miniport {
public:
    LiveMiniport(std::string interfaceName, std::string displayName)
        : interface_(std::move(interfaceName)), displayName_(std::move(displayName)) {}
    ~LiveMiniport() override { Stop(); }

    std::string Kind() const override { return "live"; }

    AdapterProperties Properties() override { return ReadLiveProperties(interface_, displayName_); }

    NdisStatus Start(MiniportSink* sink, bool promiscuous) override {
        std::lock_guard control(control_);
        sink_ = sink;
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
    // With control_ held.
    NdisStatus Activate(bool promiscuous) {
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t* p = pcap_create(interface_.c_str(), error);
        if (p == nullptr)
            return NDIS_STATUS_ADAPTER_NOT_FOUND;
        pcap_set_snaplen(p, kSnapshotLength);
        pcap_set_promisc(p, promiscuous ? 1 : 0);
        pcap_set_immediate_mode(p, 1);
        pcap_set_timeout(p, kPollMilliseconds);
        if (pcap_activate(p) < 0) {
            pcap_close(p);
            return NDIS_STATUS_OPEN_FAILED;
        }
        if (pcap_datalink(p) != DLT_EN10MB) {
            pcap_close(p);
            return NDIS_STATUS_UNSUPPORTED_MEDIA;
        }
        maximumTotalSize_ = Properties().maximumFrameSize + kMacHeaderSize;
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
        pcap_close(pcap_);
        pcap_ = nullptr;
    }

    // The capture handle's lock is held only while pcap takes the next frame
    // off the ring, never while a protocol handles it: a protocol may send
    // from another thread while its receive handler waits on its own lock.
    // The frame stays valid until the next call on the handle, which only
    // this thread makes.
    // False when asked to stop within `milliseconds`.
    static bool Rest(int stop, int milliseconds) {
        pollfd wait = {stop, POLLIN, 0};
        return poll(&wait, 1, milliseconds) == 0;
    }

    void Receive(int fd, int stop) {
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
            // A bounded batch, so that a stop request is seen under heavy
            // traffic. An error (POLLERR included) surfaces from pcap.
            for (int batch = 0; batch < 256; ++batch) {
                pcap_pkthdr* header = nullptr;
                const u_char* bytes = nullptr;
                int taken = 0;
                {
                    std::lock_guard lock(pcapMutex_);
                    taken = pcap_next_ex(pcap_, &header, &bytes);
                }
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
                sink_->IndicateFrame(bytes, header->caplen, header->len);
            }
        }
    }

    const std::string interface_;
    const std::string displayName_;
    std::mutex control_;   // Start, Stop and SetPromiscuous
    std::mutex pcapMutex_; // the capture handle: receiving and sending
    pcap_t* pcap_ = nullptr;
    MiniportSink* sink_ = nullptr;
    std::atomic<std::uint32_t> maximumTotalSize_{0}; // MTU + MAC header, read at activation
    std::thread thread_;
    int stopFd_ = -1;
};

} // namespace

std::unique_ptr<Miniport> MakeLiveMiniport(std::string interfaceName, std::string displayName) {
    return std::make_unique<LiveMiniport>(std::move(interfaceName), std::move(displayName));
}

} // namespace quillet::ndis_detail
