// The capture library on real interfaces: loopback, and a veth pair in a
// network namespace of the test's own (needs root; skipped otherwise).

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "platform/devmgr/device_manager.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"
#include "tests/kernel/temp_folders.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

constexpr int kSkip = 77;

// The destination ports of the UDP datagrams among the records.
std::vector<std::uint16_t> UdpPorts(const std::uint8_t* buffer, std::uint32_t count) {
    std::vector<std::uint16_t> ports;
    std::uint64_t offset = 0;
    while (offset + kCaptureRecordHeaderSize <= count) {
        const CaptureRecordHeader h = LoadCaptureRecordHeader(buffer + offset);
        const std::uint8_t* frame = buffer + offset + h.headerLength;
        if (offset + h.headerLength + h.capturedLength > count)
            break;
        if (h.capturedLength >= 38 && frame[12] == 0x08 && frame[13] == 0x00 && frame[23] == 17)
            ports.push_back(LoadBe16(frame + 14 + (frame[14] & 0x0F) * 4 + 2));
        offset += CaptureRecordStride(h.capturedLength);
    }
    return ports;
}

// Loads the driver over the one live adapter `interfaceName`, opens it with
// the filter "udp dst port <port>", runs `send` and reads until a matching
// record arrives. 0 on success, kSkip when the interface cannot be captured
// here, 1 otherwise.
template <typename Send>
int CaptureOn(const char* interfaceName, std::uint16_t port, Send send) {
    setenv("QUILLET_NDIS_LIVE", "0", 1);
    NdisStart({false, false, false});
    if (!NdisAddLiveAdapter(interfaceName)) {
        std::fprintf(stderr, "no live adapter %s\n", interfaceName);
        return kSkip;
    }
    auto appEvent = Event::Create(false, false, driver::kApplicationEventName);
    RegisterDriver();
    auto library = quillutl::MakeLibrary();
    if (!library->PacketLoadDriver())
        return 1;
    const std::string name8(interfaceName);
    const std::u16string name(name8.begin(), name8.end());
    int result = 1;
    quillutl::AdapterHandle adapter = library->PacketOpenAdapter(name);
    if (adapter == nullptr) {
        std::fprintf(stderr, "%s did not open: %u\n", interfaceName, library->PacketGetLastError());
        result = kSkip; // no capture privilege
    } else {
        library->PacketSetMaxLookahead(adapter);
        library->PacketSetHwFilter(adapter, quillutl::kHwFilterPromiscuous);
        library->PacketSetReadTimeout(adapter, 100);
        library->PacketSetBuff(adapter, quillutl::kCaptureDriverBufferBytes);
        const std::string text = "udp dst port " + std::to_string(port);
        char message[quillutl::kFilterMessageBytes] = {};
        std::uint32_t word = quillutl::kFilterErrorPreset;
        if (library->PacketSetBpfText(adapter, name, text.c_str(), 96, quillutl::kBpfModeInstall,
                                      message, &word)) {
            std::vector<std::uint8_t> buffer(quillutl::kReceiveBufferBytes);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (result != 0 && std::chrono::steady_clock::now() < deadline) {
                send();
                quillutl::PacketReceiveRequest request{
                    buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0, 0};
                if (!library->PacketReceivePacket(adapter, &request, true))
                    break;
                for (std::uint16_t p : UdpPorts(buffer.data(), request.bytesReceived))
                    if (p == port)
                        result = 0;
            }
        }
        library->PacketCloseAdapter(adapter);
    }
    library->PacketUnloadDriver();
    NdisStop();
    return result;
}

TEST(LiveCaptureTest, LoopbackDatagramsArriveThroughTheLibrary) {
    quillet::testing::TempFolders folders;
    const std::uint16_t port = static_cast<std::uint16_t>(40000 + getpid() % 20000);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = CaptureOn("lo", port, [&] {
        const char payload[] = "quillet loopback";
        sendto(fd, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    });
    close(fd);
    if (result == kSkip)
        GTEST_SKIP() << "loopback cannot be captured here (needs CAP_NET_RAW)";
    EXPECT_EQ(result, 0);
}

// An Ethernet + IPv4 + UDP frame to `port`, sent raw out of `ifindex`.
std::vector<std::uint8_t> UdpFrame(std::uint16_t port) {
    std::vector<std::uint8_t> f(60, 0);
    const std::uint8_t head[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x00, 0x00,
                                 0x00, 0x00, 0x02, 0x08, 0x00, 0x45, 0x00, 0x00, 46,
                                 0x00, 0x01, 0x00, 0x00, 64,   17,   0x00, 0x00, 10,
                                 99,   0,    2,    10,   99,   0,    1,    0x30, 0x39};
    std::copy(std::begin(head), std::end(head), f.begin());
    StoreBe16(f.data() + 36, port);
    StoreBe16(f.data() + 38, 26);
    return f;
}

TEST(LiveCaptureTest, VethPairInANamespaceOfItsOwn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace and a veth pair";
    quillet::testing::TempFolders folders;
    const pid_t pid = fork();
    if (pid == 0) {
        // A mount namespace too, so that a fresh /sys shows this network
        // namespace's interfaces.
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
            _exit(kSkip);
        if (std::system("ip link add qlt-cap type veth peer name qlt-peer >/dev/null 2>&1 && "
                        "ip link set qlt-cap up && ip link set qlt-peer up") != 0)
            _exit(kSkip);
        const int raw = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        if (raw < 0)
            _exit(kSkip);
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = static_cast<int>(if_nametoindex("qlt-peer"));
        to.sll_halen = 6;
        const std::uint16_t port = 9999;
        const auto frame = UdpFrame(port);
        const int result = CaptureOn("qlt-cap", port, [&] {
            sendto(raw, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        });
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip)
        GTEST_SKIP() << "no network namespace or veth pair here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace quillet
