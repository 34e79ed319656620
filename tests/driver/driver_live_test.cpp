// The driver over a real interface: the loopback adapter of the live
// miniport, with a datagram sent to ourselves read back as a record.
// Needs capture rights (root in CI); skips with a message otherwise.

#include "driver/filter/filter_program.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_oids.h"
#include "tests/driver/driver_test_support.h"
#include "tests/driver/ring_test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::driver {
namespace {

using namespace bpf;
using namespace testing;

TEST(DriverLive, LoopbackDatagramBecomesARecord) {
    if (geteuid() != 0)
        GTEST_SKIP() << "capturing on the loopback interface needs root";
    PrivateFolders folders;
    NdisStartOptions options;
    options.liveAdapters = true;
    options.sampleAdapter = false;
    options.environmentReplays = false;
    ASSERT_TRUE(NdisStart(options));
    EventHandle application = Event::Create(false, false, kApplicationEventName);
    const std::uint32_t device = QLT_Init(u"Drivers\\Active\\01");
    if (device != kDeviceContext) {
        NdisStop();
        GTEST_SKIP() << "no live adapter found";
    }
    const std::uint32_t open = QLT_Open(device, 0, 0);

    const IoResult opened = Io(open, CTL_OPEN_ADAPTER, WideName(u"lo"));
    if (opened.result != 1) {
        QLT_Deinit(device);
        NdisStop();
        GTEST_SKIP() << "the loopback interface cannot be opened here";
    }

    // Keep only UDP to our port: "ip and udp dst port P", cut to 128 bytes.
    const int socketFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t addressLength = sizeof address;
    ASSERT_EQ(::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &addressLength), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    const std::vector<std::uint8_t> program = EncodeFilterProgram(std::vector<FilterInstruction>{
        Stmt(kLd | kH | kAbs, 12), Jump(kJmp | kJeq | kK, 0x0800, 0, 6), Stmt(kLd | kB | kAbs, 23),
        Jump(kJmp | kJeq | kK, 17, 0, 4), Stmt(kLdx | kB | kMsh, 14), Stmt(kLd | kH | kInd, 16),
        Jump(kJmp | kJeq | kK, port, 0, 1), Stmt(kRet | kK, 128), Stmt(kRet | kK, 0)});
    ASSERT_EQ(Io(open, CTL_SET_FILTER, program).result, 1u);
    ASSERT_EQ(Io(open, CTL_SET_BUFFER_SIZE, Word(524288)).result, 1u);
    ASSERT_EQ(Io(open, CTL_SET_READ_TIMEOUT, Word(200)).result, 1u);
    std::vector<std::uint8_t> record(15, 0);
    StoreLe32(record.data(), OID_GEN_CURRENT_PACKET_FILTER);
    StoreLe32(record.data() + 4, 4);
    StoreLe32(record.data() + 8, NDIS_PACKET_TYPE_PROMISCUOUS);
    ASSERT_EQ(Io(open, CTL_SET_OID, record, record).result, 1u);

    const std::string marker = "quillet-driver-live-" + std::to_string(::getpid());
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::uint8_t> out(65536);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::sendto(socketFd, marker.data(), marker.size(), 0,
                           reinterpret_cast<sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(marker.size()));
        const IoResult r = Io(open, CTL_READ_RECORDS, {}, out);
        ASSERT_EQ(r.result, 1u);
        bool ok = false;
        for (const Record& rec : WalkRecords({out.data(), r.count}, &ok)) {
            const std::string bytes(rec.bytes.begin(), rec.bytes.end());
            EXPECT_LE(rec.header.capturedLength, 128u);
            if (bytes.find(marker) != std::string::npos)
                seen = true;
        }
        EXPECT_TRUE(ok);
    }
    ::close(socketFd);
    EXPECT_TRUE(seen) << "the datagram to port " << port << " was not captured";

    EXPECT_EQ(Io(open, CTL_CLOSE_ADAPTER).result, 1u);
    EXPECT_EQ(QLT_Deinit(device), 1u);
    NdisStop();
}

} // namespace
} // namespace quillet::driver
