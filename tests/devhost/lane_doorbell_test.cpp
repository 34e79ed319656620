// A lane's doorbell: calls and replies pass in order through the memory
// file with no wake-up lost, each side's wait ends when the other ends the
// lane or hangs up its socket, and lengths the other side wrote are cut to
// the block.

#include "base/bytes.h"
#include "hostwire/host_protocol.h"
#include "hostwire/host_socket.h"
#include "hostwire/lane_doorbell.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillet::devmgr::wire {
namespace {

constexpr std::size_t kLaneBytes = std::size_t{kLaneBulkBytes} + kLaneDoorbellBytes;

// Both sides of one lane, each with its own mapping of one memory file, as
// a client and the host have.
struct TwoSides {
    TwoSides() {
        client = SharedMemory::Create(kLaneBytes);
        host =
            SharedMemory::Adopt(Fd(::fcntl(client.Descriptor(), F_DUPFD_CLOEXEC, 0)), kLaneBytes);
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        clientSocket = Fd(pair[0]);
        hostSocket = Fd(pair[1]);
    }
    SharedMemory client;
    SharedMemory host;
    Fd clientSocket;
    Fd hostSocket;
};

TEST(HostLaneDoorbell, CallsAndRepliesPassInOrder) {
    TwoSides lane;
    LaneDoorbell client(lane.client);
    LaneDoorbell host(lane.host);
    ASSERT_TRUE(client.Valid() && host.Valid());
    std::thread server([&] {
        std::vector<std::uint8_t> call;
        std::uint32_t answered = 0;
        while (const auto ticket = host.WaitCall(answered, lane.hostSocket.Get(), call)) {
            // The reply: the call's bytes, each one more.
            for (std::uint8_t& b : call)
                ++b;
            host.PostReply(call, *ticket);
            answered = *ticket;
        }
    });
    std::vector<std::uint8_t> reply;
    for (std::uint32_t ticket = 1; ticket <= 2000; ++ticket) {
        std::vector<std::uint8_t> call(1 + ticket % 300);
        call[0] = static_cast<std::uint8_t>(ticket); // short calls keep only the low byte
        if (call.size() >= 4)
            StoreLe32(call.data(), ticket);
        client.PostCall(call, ticket);
        ASSERT_TRUE(client.WaitReply(ticket, lane.clientSocket.Get(), reply));
        ASSERT_EQ(reply.size(), call.size());
        EXPECT_EQ(reply[0], static_cast<std::uint8_t>(call[0] + 1)) << "call " << ticket;
    }
    host.Close();
    server.join();
}

TEST(HostLaneDoorbell, EitherSidesEndEndsTheOthersWait) {
    struct Case {
        const char* what;
        bool hostCloses;  // else the peer's socket hangs up
        bool clientWaits; // else the host waits for a call
    };
    const Case cases[] = {
        {"the host ends the lane while the client waits", true, true},
        {"the host's side is closed while its thread waits", true, false},
        {"the host's socket goes while the client waits", false, true},
        {"the client's socket goes while the host waits", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoSides lane;
        LaneDoorbell client(lane.client);
        LaneDoorbell host(lane.host);
        auto waiting = std::async(std::launch::async, [&] {
            std::vector<std::uint8_t> bytes;
            if (c.clientWaits) {
                client.PostCall(std::vector<std::uint8_t>(8, 1), 1);
                return client.WaitReply(1, lane.clientSocket.Get(), bytes);
            }
            return host.WaitCall(0, lane.hostSocket.Get(), bytes).has_value();
        });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        if (c.hostCloses)
            host.Close();
        else if (c.clientWaits)
            lane.hostSocket.Reset();
        else
            lane.clientSocket.Reset();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_FALSE(waiting.get());
    }
}

TEST(HostLaneDoorbell, LengthsPastTheBlockAreCut) {
    TwoSides lane;
    LaneDoorbell client(lane.client);
    LaneDoorbell host(lane.host);
    std::uint8_t* block = lane.client.data() + kLaneBulkBytes;
    // A call word and a length that a client wrote by hand.
    StoreLe32(block + 4, 0xFFFFFFFF);
    StoreLe32(block + 0, 7);
    std::vector<std::uint8_t> bytes;
    const auto ticket = host.WaitCall(0, lane.hostSocket.Get(), bytes);
    ASSERT_TRUE(ticket.has_value());
    EXPECT_EQ(*ticket, 7u);
    EXPECT_EQ(bytes.size(), kMaxMessageBytes);
    // And a reply length the client finds past its block.
    host.PostReply(std::vector<std::uint8_t>(16, 2), 7);
    StoreLe32(block + 68, 0xFFFFFFFF);
    ASSERT_TRUE(client.WaitReply(7, lane.clientSocket.Get(), bytes));
    EXPECT_EQ(bytes.size(), kMaxMessageBytes);
}

TEST(HostLaneDoorbell, AMemoryFileWithoutRoomForTheBlockHasNone) {
    EXPECT_FALSE(LaneDoorbell(SharedMemory::Create(kLaneBulkBytes)).Valid());
    EXPECT_FALSE(LaneDoorbell(SharedMemory{}).Valid());
}

} // namespace
} // namespace quillet::devmgr::wire
