// Live adapters over real interfaces: the loopback interface, and a veth pair
// whose far end lives in a network namespace of the test's own. Both need
// capture privileges (root in CI) and are skipped without them.

#include "base/bytes.h"
#include "platform/ndis/live_interfaces.h"
#include "tests/ndis/ndis_test_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <memory>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <random>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::testing {
namespace {

constexpr std::uint16_t kTestEtherType = 0x88B5; // local experimental

bool WaitFor(Recorder& r, const std::function<bool(const Indication&)>& match,
             std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, timeout, [&] {
        return std::any_of(r.indications.begin(), r.indications.end(), match);
    });
}

std::vector<std::uint8_t> Whole(const Indication& i) {
    std::vector<std::uint8_t> frame = i.header;
    frame.insert(frame.end(), i.lookahead.begin(), i.lookahead.end());
    return frame;
}

class LiveTest : public NdisTest {
protected:
    void TearDown() override {
        if (recorder_.binding != nullptr) {
            NdisStatus status;
            NdisCloseAdapter(&status, recorder_.binding);
        }
        protocol_.Deregister();
        NdisTest::TearDown();
    }

    // Opens the live adapter `name`; false (with the reason) when this
    // process may not capture.
    bool OpenLive(const std::string& name, std::string& why) {
        if (!NdisAddLiveAdapter(name)) {
            why = "no interface " + name;
            return false;
        }
        if (protocol_.Register() != NDIS_STATUS_SUCCESS) {
            why = "protocol registration failed";
            return false;
        }
        const NdisStatus status =
            protocol_.Open(std::u16string(name.begin(), name.end()), recorder_);
        if (status == NDIS_STATUS_OPEN_FAILED && geteuid() != 0) {
            why = "capturing on " + name + " needs root (or CAP_NET_RAW)";
            return false;
        }
        EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
        return status == NDIS_STATUS_SUCCESS;
    }

    RecordingProtocol protocol_;
    Recorder recorder_;
};

TEST_F(LiveTest, LoopbackDatagramIsIndicated) {
    std::string why;
    if (!OpenLive("lo", why)) {
        if (HasFailure())
            return;
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_ALL_LOCAL),
              NDIS_STATUS_SUCCESS);

    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    socklen_t length = sizeof to;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&to), &length), 0);
    const std::string payload = "quillet loopback " + std::to_string(getpid());
    ASSERT_EQ(
        sendto(s, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(payload.size()));
    const bool seen = WaitFor(recorder_, [&](const Indication& i) {
        const auto frame = Whole(i);
        return std::search(frame.begin(), frame.end(), payload.begin(), payload.end()) !=
               frame.end();
    });
    close(s);
    ASSERT_TRUE(seen);
    for (const Indication& i : recorder_.Snapshot()) {
        const auto frame = Whole(i);
        if (std::search(frame.begin(), frame.end(), payload.begin(), payload.end()) == frame.end())
            continue;
        EXPECT_EQ(i.header.size(), 14u);
        EXPECT_EQ(LoadBe16(i.header.data() + 12), 0x0800);
        EXPECT_EQ(i.packetSize, 20u + 8u + payload.size());
        EXPECT_EQ(i.lookahead.size(), i.packetSize);
        EXPECT_TRUE(i.mayWait) << "a live frame can wait in the kernel's buffer";
    }
}

// Runs a command through the shell; true when it exits with 0.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A namespace with one end of a veth pair in it; the other end stays here.
// Everything is removed again on every path out of the test.
class VethPair {
public:
    VethPair() {
        std::random_device random;
        const std::string tag =
            std::to_string(getpid() % 100000) + "x" + std::to_string(random() % 1000);
        ns_ = "quillet-" + tag;
        near_ = "qa" + tag;
        far_ = "qb" + tag;
        ready_ = Run("ip netns add " + ns_) &&
                 Run("ip link add " + near_ + " type veth peer name " + far_) &&
                 Run("ip link set " + far_ + " netns " + ns_) &&
                 Run("ip link set " + near_ + " up") &&
                 Run("ip netns exec " + ns_ + " ip link set " + far_ + " up");
    }
    ~VethPair() {
        Run("ip link del " + near_);
        Run("ip netns del " + ns_);
    }
    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] const std::string& NearName() const { return near_; }
    [[nodiscard]] const std::string& FarName() const { return far_; }
    [[nodiscard]] const std::string& NsName() const { return ns_; }
    bool SetNearUp(bool up) const { return Run("ip link set " + near_ + (up ? " up" : " down")); }
    // Runs `work` on a thread of its own inside the namespace.
    void InNamespace(const std::function<void()>& work) const {
        std::thread([&] {
            const int nsFd = open(("/var/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
            if (nsFd < 0)
                return;
            const bool entered = setns(nsFd, CLONE_NEWNET) == 0;
            close(nsFd);
            if (entered)
                work();
        }).join();
    }
    bool RemoveNear() const { return Run("ip link del " + near_); }

    // A raw packet socket bound to the far end, made inside the namespace by a
    // thread of its own; the socket stays in that namespace.
    int FarSocket() const {
        int result = -1;
        std::thread([&] {
            const int nsFd = open(("/var/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
            if (nsFd < 0)
                return;
            const bool entered = setns(nsFd, CLONE_NEWNET) == 0;
            close(nsFd);
            if (!entered)
                return;
            const int s = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kTestEtherType));
            if (s < 0)
                return;
            sockaddr_ll at{};
            at.sll_family = AF_PACKET;
            at.sll_protocol = htons(kTestEtherType);
            at.sll_ifindex = static_cast<int>(if_nametoindex(far_.c_str()));
            timeval timeout{2, 0};
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            if (at.sll_ifindex == 0 || bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
                close(s);
                return;
            }
            result = s;
        }).join();
        return result;
    }

private:
    std::string ns_, near_, far_;
    bool ready_ = false;
};

// Tests on a veth pair of their own, skipped without root or where no pair
// can be made. The pair goes after the binding is closed.
class LiveVethTest : public LiveTest {
protected:
    void SetUp() override {
        LiveTest::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "network namespaces and veth pairs need root";
        veth_ = std::make_unique<VethPair>();
        if (!veth_->Ready())
            GTEST_SKIP() << "cannot make a network namespace with a veth pair here";
    }
    void TearDown() override {
        LiveTest::TearDown();
        veth_.reset();
    }

    std::unique_ptr<VethPair> veth_;
};

std::vector<std::uint8_t> TestFrame(const std::array<std::uint8_t, 6>& destination,
                                    std::uint8_t mark, std::uint32_t run) {
    std::vector<std::uint8_t> f(64, 0);
    std::copy(destination.begin(), destination.end(), f.begin());
    const std::uint8_t source[6] = {0x02, 0x51, 0x51, 0x51, 0x51, 0x51};
    std::copy(source, source + 6, f.begin() + 6);
    StoreBe16(f.data() + 12, kTestEtherType);
    StoreBe32(f.data() + 14, run);
    f[18] = mark;
    return f;
}

bool IsTestFrame(const Indication& i, std::uint8_t mark, std::uint32_t run) {
    return i.header.size() == 14 && LoadBe16(i.header.data() + 12) == kTestEtherType &&
           i.lookahead.size() >= 5 && LoadBe32(i.lookahead.data()) == run && i.lookahead[4] == mark;
}

TEST_F(LiveVethTest, VethFramesAreIndicatedSendsArriveAndRemovalUnbinds) {
    VethPair& veth = *veth_;
    std::string why;
    ASSERT_TRUE(OpenLive(veth.NearName(), why)) << why;
    const int far = veth.FarSocket();
    ASSERT_GE(far, 0) << "no packet socket in the namespace";
    const auto nearAddress = ndis_detail::ReadLiveProperties(veth.NearName(), "").currentAddress;
    const std::array<std::uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::array<std::uint8_t, 6> stranger = {0x02, 0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    const auto run = static_cast<std::uint32_t>(getpid());
    auto sendFar = [&](const std::array<std::uint8_t, 6>& to, std::uint8_t mark) {
        const auto frame = TestFrame(to, mark, run);
        return send(far, frame.data(), frame.size(), 0) == static_cast<ssize_t>(frame.size());
    };
    auto seen = [&](std::uint8_t mark) {
        return [=](const Indication& i) { return IsTestFrame(i, mark, run); };
    };

    // Queries answered from the interface.
    QueryAnswer address = QueryObject(recorder_, OID_802_3_CURRENT_ADDRESS);
    EXPECT_EQ(address.status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(std::equal(address.data.begin(), address.data.end(), nearAddress.begin()));
    QueryAnswer media = QueryObject(recorder_, OID_GEN_MEDIA_CONNECT_STATUS);
    ASSERT_EQ(media.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(LoadLe32(media.data.data()), kNdisMediaStateConnected);

    // Directed and broadcast: a stranger's frame is passed over. The frames
    // arrive in order, so once the last one is seen the stranger's has had
    // its chance.
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER,
                        NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_BROADCAST),
              NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(sendFar(broadcast, 1));
    ASSERT_TRUE(sendFar(nearAddress, 2));
    ASSERT_TRUE(sendFar(stranger, 3));
    ASSERT_TRUE(sendFar(broadcast, 4));
    EXPECT_TRUE(WaitFor(recorder_, seen(1)));
    EXPECT_TRUE(WaitFor(recorder_, seen(2)));
    ASSERT_TRUE(WaitFor(recorder_, seen(4)));
    {
        const auto all = recorder_.Snapshot();
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), seen(3)));
        const auto first = std::find_if(all.begin(), all.end(), seen(1));
        EXPECT_EQ(first->packetSize, 50u);
        EXPECT_EQ(first->lookahead.size(), 50u);
    }

    // Promiscuous: the stranger's frame too.
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(sendFar(stranger, 5));
    EXPECT_TRUE(WaitFor(recorder_, seen(5)));

    // A send through the adapter comes out at the far end.
    NdisStatus status;
    NdisHandle packets = nullptr;
    NdisHandle buffers = nullptr;
    NdisAllocatePacketPool(&status, &packets, 1, 20);
    NdisAllocateBufferPool(&status, &buffers, 1);
    auto outgoing = TestFrame(broadcast, 6, run);
    NdisPacket* packet = nullptr;
    NdisBuffer* buffer = nullptr;
    NdisAllocatePacket(&status, &packet, packets);
    NdisAllocateBuffer(&status, &buffer, buffers, outgoing.data(),
                       static_cast<std::uint32_t>(outgoing.size()));
    NdisChainBufferAtFront(packet, buffer);
    NdisSend(&status, recorder_.binding, packet);
    EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    bool arrived = false;
    std::uint8_t received[2048];
    for (int attempt = 0; attempt < 50 && !arrived; ++attempt) {
        const ssize_t n = recv(far, received, sizeof received, 0);
        if (n < 0)
            break; // the receive timeout passed
        arrived = n == static_cast<ssize_t>(outgoing.size()) &&
                  std::equal(outgoing.begin(), outgoing.end(), received);
    }
    EXPECT_TRUE(arrived);
    NdisUnchainBufferAtFront(packet, &buffer);
    NdisFreeBuffer(buffer);
    NdisFreePacket(packet);
    NdisFreeBufferPool(buffers);
    NdisFreePacketPool(packets);

    // Too short a frame is refused before it reaches the interface.
    std::uint8_t runt[10] = {};
    NdisAllocatePacketPool(&status, &packets, 1, 0);
    NdisAllocateBufferPool(&status, &buffers, 1);
    NdisAllocatePacket(&status, &packet, packets);
    NdisAllocateBuffer(&status, &buffer, buffers, runt, sizeof runt);
    NdisChainBufferAtFront(packet, buffer);
    NdisSend(&status, recorder_.binding, packet);
    EXPECT_EQ(status, NDIS_STATUS_INVALID_PACKET);
    NdisUnchainBufferAtFront(packet, &buffer);
    NdisFreeBuffer(buffer);
    NdisFreePacket(packet);
    NdisFreeBufferPool(buffers);
    NdisFreePacketPool(packets);

    // Bringing the interface down and up again loses nothing but the frames
    // in between.
    ASSERT_TRUE(veth.SetNearUp(false));
    ASSERT_TRUE(veth.SetNearUp(true));
    bool resumed = false;
    for (int attempt = 0; attempt < 40 && !resumed; ++attempt) {
        ASSERT_TRUE(sendFar(broadcast, 7));
        resumed = WaitFor(recorder_, seen(7), std::chrono::milliseconds(250));
    }
    EXPECT_TRUE(resumed);
    close(far);

    // The interface disappears: NDIS unbinds the protocol and forgets the adapter.
    ASSERT_TRUE(veth.RemoveNear());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (recorder_.unbinds.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder_.unbinds.load(), 1);
    NdisReset(&status, recorder_.binding);
    EXPECT_EQ(status, NDIS_STATUS_ADAPTER_NOT_OPEN);
    recorder_.binding = nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto adapters = NdisAdapters();
        if (std::none_of(adapters.begin(), adapters.end(),
                         [&](const auto& a) { return a.name == veth.NearName(); }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto adapters = NdisAdapters();
    EXPECT_TRUE(std::none_of(adapters.begin(), adapters.end(),
                             [&](const auto& a) { return a.name == veth.NearName(); }));
}

std::uint64_t ReceivedFrames(const std::string& name) {
    return ndis_detail::ReadLiveProperties(name, "").framesReceived.value_or(0);
}

// A TCP transfer out through the veth: with segmentation offload the kernel
// hands the capture each write as one super-frame, longer than the MTU, and
// the adapter indicates it whole.
// A frame's arrival is the kernel's time stamp of it, on the performance
// counter's scale: taken when it came in, not when the receive thread got
// round to it. The first frame's handler holds the thread, so the second is
// indicated well after it arrived.
TEST_F(LiveVethTest, FramesCarryTheCounterOfTheirArrival) {
    VethPair& veth = *veth_;
    std::string why;
    ASSERT_TRUE(OpenLive(veth.NearName(), why)) << why;
    const int far = veth.FarSocket();
    ASSERT_GE(far, 0) << "no packet socket in the namespace";
    // Set while nothing is indicated yet (the packet filter is still 0).
    constexpr auto kHeld = std::chrono::milliseconds(300);
    recorder_.dwell = kHeld;
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    const std::array<std::uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto run = static_cast<std::uint32_t>(getpid());

    const std::uint64_t before = QueryPerformanceCounter();
    for (std::uint8_t mark = 1; mark <= 2; ++mark) {
        const auto frame = TestFrame(broadcast, mark, run);
        ASSERT_EQ(send(far, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    }
    const std::uint64_t sent = QueryPerformanceCounter();
    ASSERT_TRUE(WaitFor(
        recorder_, [&](const Indication& i) { return IsTestFrame(i, 2, run); },
        std::chrono::seconds(10)));
    const auto all = recorder_.Snapshot();
    const auto first = std::find_if(all.begin(), all.end(),
                                    [&](const Indication& i) { return IsTestFrame(i, 1, run); });
    const auto second = std::find_if(all.begin(), all.end(),
                                     [&](const Indication& i) { return IsTestFrame(i, 2, run); });
    ASSERT_NE(first, all.end());
    ASSERT_NE(second, all.end());
    // The clocks are read a few nanoseconds apart: a little slack.
    constexpr std::uint64_t kSlack = 1000000; // 1 ms
    for (const auto& i : {*first, *second}) {
        EXPECT_GE(i.arrival + kSlack, before);
        EXPECT_LE(i.arrival, i.handledAt + kSlack);
    }
    EXPECT_LE(first->arrival, second->arrival);
    // Held behind the first frame's handler: handled at least the hold
    // later than it was sent, but stamped before the send returned.
    const auto held = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(kHeld).count());
    EXPECT_GE(second->handledAt + kSlack, before + held);
    EXPECT_LE(second->arrival, sent + kSlack);
}

TEST_F(LiveVethTest, OffloadedSuperFramesAreIndicatedWhole) {
    VethPair& veth = *veth_;
    // A /30 of 10.213.0.0/16 of the test's own: .1 here, .2 in the namespace.
    std::random_device random;
    const unsigned subnet = random() % 16384;
    const auto address = [&](unsigned host) {
        const unsigned low = subnet % 64 * 4 + host;
        return "10.213." + std::to_string(subnet / 64) + "." + std::to_string(low);
    };
    const std::string nearIp = address(1);
    const std::string farIp = address(2);
    ASSERT_TRUE(quillet::testing::Run("ip addr add " + nearIp + "/30 dev " + veth.NearName()));
    ASSERT_TRUE(quillet::testing::Run("ip netns exec " + veth.NsName() + " ip addr add " + farIp +
                                      "/30 dev " + veth.FarName()));
    std::string why;
    ASSERT_TRUE(OpenLive(veth.NearName(), why)) << why;
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    const QueryAnswer lookahead = QueryObject(recorder_, OID_GEN_MAXIMUM_LOOKAHEAD);
    ASSERT_EQ(lookahead.status, NDIS_STATUS_SUCCESS);
    EXPECT_GE(LoadLe32(lookahead.data.data()), 65535u);

    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    ASSERT_EQ(inet_pton(AF_INET, farIp.c_str(), &at.sin_addr), 1);
    int listener = -1;
    veth.InNamespace([&] {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = sizeof at;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            close(listener);
            listener = -1;
        }
    });
    ASSERT_GE(listener, 0);
    std::thread sink([listener] {
        const int peer = accept(listener, nullptr, nullptr);
        std::vector<char> buffer(1 << 16);
        while (peer >= 0 && recv(peer, buffer.data(), buffer.size(), 0) > 0) {
        }
        if (peer >= 0)
            close(peer);
    });
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    bool connected = connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    EXPECT_TRUE(connected) << strerror(errno);
    const std::vector<char> data(1 << 16, 'q');
    for (int i = 0; connected && i < 64; ++i)
        connected = send(client, data.data(), data.size(), 0) > 0;
    shutdown(client, SHUT_WR);
    close(client);
    sink.join();
    close(listener);

    const auto longest = [&] {
        std::uint32_t most = 0;
        for (const Indication& i : recorder_.Snapshot())
            if (i.lookahead.size() == i.packetSize)
                most = std::max<std::uint32_t>(most, i.packetSize + 14);
        return most;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (longest() <= 1514 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(longest(), 1514u) << "no whole frame longer than the MTU among "
                                << recorder_.Snapshot().size();
    for (const Indication& i : recorder_.Snapshot())
        EXPECT_EQ(i.lookahead.size(), i.packetSize) << "every frame whole";
}

// The receive handler dwells on each frame, so a burst overflows the kernel's
// buffer: what it dropped is reported, and with what was indicated it makes
// up every frame the interface received.
TEST_F(LiveVethTest, KernelDropsAreReportedAndAccountForEveryReceivedFrame) {
    VethPair& veth = *veth_;
    quillet::testing::Run("sysctl -qw net.ipv6.conf." + veth.NearName() + ".disable_ipv6=1");
    quillet::testing::Run("ip netns exec " + veth.NsName() + " sysctl -qw net.ipv6.conf." +
                          veth.FarName() + ".disable_ipv6=1");
    recorder_.dwell = std::chrono::microseconds(100);
    std::string why;
    ASSERT_TRUE(OpenLive(veth.NearName(), why)) << why;
    const int far = veth.FarSocket();
    ASSERT_GE(far, 0) << "no packet socket in the namespace";
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    const auto dropped = [&] {
        const QueryAnswer answer = QueryObject(recorder_, OID_GEN_RCV_NO_BUFFER);
        EXPECT_EQ(answer.status, NDIS_STATUS_SUCCESS);
        return answer.data.size() == 4 ? LoadLe32(answer.data.data()) : 0xFFFFFFFFu;
    };
    EXPECT_EQ(dropped(), 0u);

    const auto nearAddress = ndis_detail::ReadLiveProperties(veth.NearName(), "").currentAddress;
    const auto run = static_cast<std::uint32_t>(getpid());
    auto frame = TestFrame(nearAddress, 1, run);
    frame.resize(1514);
    const std::uint64_t before = ReceivedFrames(veth.NearName());
    constexpr int kSent = 60000; // some 90 MB against a 32 MiB kernel buffer
    for (int i = 0; i < kSent; ++i)
        ASSERT_EQ(send(far, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    close(far);

    const auto indicated = [&] {
        const auto all = recorder_.Snapshot();
        return static_cast<std::uint64_t>(std::count_if(
            all.begin(), all.end(), [&](const Indication& i) { return IsTestFrame(i, 1, run); }));
    };
    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        received = ReceivedFrames(veth.NearName()) - before;
        lost = dropped();
    } while (indicated() + lost != received && std::chrono::steady_clock::now() < deadline);
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(indicated() + lost, received);
}

TEST(LiveInterfacesTest, HardwareAddressTexts) {
    using ndis_detail::ParseHardwareAddress;
    EXPECT_EQ(ParseHardwareAddress("02:aB:00:ff:10:9c"),
              (std::array<std::uint8_t, 6>{0x02, 0xAB, 0x00, 0xFF, 0x10, 0x9C}));
    for (const char* bad : {"", "02:ab:00:ff:10", "02:ab:00:ff:10:9c:00", "02-ab-00-ff-10-9c",
                            "0g:ab:00:ff:10:9c", "02:ab:00:ff:10:+c"})
        EXPECT_FALSE(ParseHardwareAddress(bad)) << bad;
}

TEST(LiveInterfacesTest, ListsEthernetAndLoopbackFromSysfs) {
    PrivateFolders folders;
    const auto root = folders.Root() / "net";
    auto make = [&](const std::string& name, const std::string& type, bool device, int index) {
        std::filesystem::create_directories(root / name);
        std::ofstream(root / name / "type") << type << "\n";
        std::ofstream(root / name / "ifindex") << index << "\n";
        if (device)
            std::filesystem::create_directories(root / name / "device");
    };
    make("lo", "772", false, 1);
    make("eth0", "1", true, 3);
    make("veth7", "1", false, 2);
    make("tun0", "65534", false, 4);           // no Ethernet header: left out
    make(std::string(32, 'x'), "1", false, 5); // too long for an adapter name
    const auto found = ndis_detail::ListLiveInterfaces(root);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "lo");
    EXPECT_EQ(found[0].displayName, "Loopback interface (lo)");
    EXPECT_EQ(found[1].name, "veth7");
    EXPECT_EQ(found[1].displayName, "Virtual Ethernet adapter (veth7)");
    EXPECT_EQ(found[2].name, "eth0");
    EXPECT_EQ(found[2].displayName, "Ethernet adapter (eth0)");

    std::ofstream(root / "eth0" / "address") << "02:00:00:aa:bb:cc\n";
    std::ofstream(root / "eth0" / "mtu") << "9000\n";
    std::ofstream(root / "eth0" / "speed") << "1000\n";
    std::ofstream(root / "eth0" / "carrier") << "0\n";
    const auto p = ndis_detail::ReadLiveProperties("eth0", "d", root);
    EXPECT_EQ(p.currentAddress, (std::array<std::uint8_t, 6>{2, 0, 0, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(p.maximumFrameSize, 9000u);
    EXPECT_EQ(p.maximumLookahead, 65535u) << "super-frames are longer than the MTU";
    EXPECT_EQ(p.linkSpeed, 10000000u); // 1 Gbit/s in 100 bit/s units
    EXPECT_EQ(p.connected, false);
    const auto lo = ndis_detail::ReadLiveProperties("lo", "d", root);
    EXPECT_FALSE(lo.linkSpeed.has_value()) << "no speed file: the adapter cannot tell";
    std::ofstream(root / "lo" / "mtu") << "65536\n";
    EXPECT_EQ(ndis_detail::ReadLiveProperties("lo", "d", root).maximumLookahead, 65536u);
}

} // namespace
} // namespace quillet::testing
