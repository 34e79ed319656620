#include "app/analysis/packet_flow.h"
#include "tests/analysis/analysis_frames.h"

#include <gtest/gtest.h>
#include <string>

namespace quillet::analysis {
namespace {

using test::Bytes;

struct LayersCase {
    const char* name;
    Bytes frame;
    NetworkKind network;
    TransportKind transport;
    std::uint16_t sourcePort;
    std::string payload;
};

Bytes WithIpv4TotalLength(Bytes frame, std::uint16_t length) {
    frame[14 + 2] = static_cast<std::uint8_t>(length >> 8);
    frame[14 + 3] = static_cast<std::uint8_t>(length);
    return frame;
}

Bytes Padded(Bytes frame, std::size_t size) {
    frame.resize(size, 0xEE);
    return frame;
}

Bytes Cut(Bytes frame, std::size_t size) {
    frame.resize(size);
    return frame;
}

class PacketFlowTest : public testing::TestWithParam<LayersCase> {};

TEST_P(PacketFlowTest, FindsTheLayersAndNoMoreThanWasCaptured) {
    const LayersCase& c = GetParam();
    const auto layers = ReadPacketFlow(ByteView(c.frame.data(), c.frame.size()));
    ASSERT_TRUE(layers.has_value());
    EXPECT_EQ(layers->network, c.network);
    EXPECT_EQ(layers->transport, c.transport);
    EXPECT_EQ(layers->sourcePort, c.sourcePort);
    EXPECT_EQ(std::string(layers->payload.begin(), layers->payload.end()), c.payload);
    // The payload lies inside the frame, whatever the length fields said.
    if (!layers->payload.empty()) {
        EXPECT_GE(layers->payload.data(), c.frame.data());
        EXPECT_LE(layers->payload.data() + layers->payload.size(), c.frame.data() + c.frame.size());
    }
}

const Bytes kTcp = test::Tcp4(1, 1032, 2, 80, 1000, 0x18, "GET /");
const Bytes kUdp6 = test::EthernetFrame(
    0x86DD, test::Ipv6Packet(17, 1, 2, test::UdpDatagram(53, 5353, test::Text("dns"))));

INSTANTIATE_TEST_SUITE_P(
    Frames, PacketFlowTest,
    testing::Values(
        LayersCase{"Ipv4Tcp", kTcp, NetworkKind::IPv4, TransportKind::Tcp, 1032, "GET /"},
        LayersCase{"EthernetPaddingIsNotPayload", Padded(test::Udp4(1, 7, 2, 9, "ab"), 60),
                   NetworkKind::IPv4, TransportKind::Udp, 7, "ab"},
        LayersCase{"TwoVlanTags",
                   test::EthernetFrame(
                       0x0800, test::Ipv4Packet(17, 1, 2, test::UdpDatagram(5, 6, test::Text("x"))),
                       1, 2, 2),
                   NetworkKind::IPv4, TransportKind::Udp, 5, "x"},
        LayersCase{"Ipv4TotalLengthBeyondTheCapture", WithIpv4TotalLength(kTcp, 1500),
                   NetworkKind::IPv4, TransportKind::Tcp, 1032, "GET /"},
        LayersCase{"Ipv4TotalLengthShorterThanItsData", WithIpv4TotalLength(kTcp, 42),
                   NetworkKind::IPv4, TransportKind::Tcp, 1032, "GE"},
        LayersCase{"TcpHeaderCutShort", Cut(kTcp, 14 + 20 + 12), NetworkKind::IPv4,
                   TransportKind::None, 0, ""},
        LayersCase{"Ipv4LaterFragment",
                   test::EthernetFrame(
                       0x0800, test::Ipv4Packet(17, 1, 2, test::UdpDatagram(5, 6, {}), 0x0010)),
                   NetworkKind::IPv4, TransportKind::None, 0, ""},
        LayersCase{"Ipv6Udp", kUdp6, NetworkKind::IPv6, TransportKind::Udp, 53, "dns"},
        LayersCase{
            "Ipv6ExtensionHeadersAndFirstFragment",
            test::EthernetFrame(0x86DD, test::Ipv6Packet(6, 1, 2,
                                                         test::TcpSegment(443, 5000, 1, 0x10,
                                                                          test::Text("tls")),
                                                         {{0, Bytes{0, 0, 0, 0, 0, 0, 0, 0}},
                                                          {44, Bytes{0, 0, 0, 1, 0, 0, 0, 9}}})),
            NetworkKind::IPv6, TransportKind::Tcp, 443, "tls"},
        LayersCase{"Ipv6LaterFragment",
                   test::EthernetFrame(
                       0x86DD, test::Ipv6Packet(17, 1, 2, test::UdpDatagram(5, 6, {}),
                                                {{44, Bytes{0, 0, 0x05, 0x01, 0, 0, 0, 9}}})),
                   NetworkKind::IPv6, TransportKind::None, 0, ""},
        LayersCase{
            "Ipv6ExtensionLengthPastTheEnd",
            test::EthernetFrame(0x86DD, test::Ipv6Packet(17, 1, 2, {},
                                                         {{60, Bytes{0, 200, 0, 0, 0, 0, 0, 0}}})),
            NetworkKind::IPv6, TransportKind::None, 0, ""},
        LayersCase{"Ipv6HeaderCutShort", Cut(kUdp6, 14 + 39), NetworkKind::None,
                   TransportKind::None, 0, ""}),
    [](const testing::TestParamInfo<LayersCase>& info) { return std::string(info.param.name); });

TEST(PacketFlow, AFrameShorterThanEthernetHasNoLayers) {
    const Bytes frame(13, 0);
    EXPECT_FALSE(ReadPacketFlow(ByteView(frame.data(), frame.size())).has_value());
}

} // namespace
} // namespace quillet::analysis
