// The walk over a frame's layers: where each layer starts, for every link
// kind, tag depth and IPv6 extension chain, and what it leaves absent when
// the captured bytes stop early.

#include "app/decode/frame_layers.h"
#include "app/decode/ipv6_text.h"
#include "tests/decode/modern_frame_builder.h"

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

const Mac kMacB{{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}};

FrameLayers Walk(LinkKind link, const Bytes& frame) {
    return WalkFrameLayers(link, ByteView(frame.data(), frame.size()));
}

Bytes Udp6(std::uint16_t s, std::uint16_t d, const Bytes& data) {
    return Ipv6Packet(Ipv6Fields().Next(17), UdpHeader(s, d, data));
}

TEST(Ipv6Text, CanonicalFormsOfRfc5952) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"::1", "::1"},
        {"::", "::"},
        {"fe80::1", "fe80::1"},
        {"ff02::1:2", "ff02::1:2"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},          // the longer run
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},    // the first of two
        {"1::", "1::"},
        {"ABCD:EF01:2345:6789:ABCD:EF01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
        {"::ffff:192.0.2.128", "::ffff:192.0.2.128"},
        {"::192.0.2.128", "::c000:280"},
    };
    for (const auto& c : cases) {
        const Ip6 a = Ip6Of(c.in);
        EXPECT_EQ(IPv6Text(a.data()).View(), c.out) << c.in;
    }
}

TEST(FrameLayers, EthernetIPv4TcpPayload) {
    Bytes frame = Ethernet(kBroadcast, kMacA, 0x0800,
                           Ipv4(Ip(6), TcpHeader(TcpFields().Ports(51000, 443), {1, 2, 3})));
    FrameLayers l = Walk(LinkKind::Ethernet, frame);
    EXPECT_TRUE(l.linkComplete);
    EXPECT_EQ(l.network, NetworkKind::IPv4);
    EXPECT_EQ(l.networkOffset, 14u);
    EXPECT_EQ(l.transportOffset, 34u);
    EXPECT_TRUE(l.hasPorts);
    EXPECT_EQ(l.sourcePort, 51000);
    EXPECT_EQ(l.destinationPort, 443);
    EXPECT_EQ(l.payloadOffset, 54u);
    EXPECT_EQ(l.payloadLength, 3u);
    EXPECT_EQ(l.addressLength, 6);
    EXPECT_EQ(l.sourceAddressOffset, 6u);
}

TEST(FrameLayers, VlanTagsAtAnyDepth) {
    Bytes inner = Udp6(5353, 53, {9, 9});
    Bytes frame =
        VlanTagged(kMacB, kMacA, {{0x88a8, 0x2000 | 10}, {0x8100, 0x1000 | 200}, {0x8100, 4095}},
                   0x86dd, inner);
    FrameLayers l = Walk(LinkKind::Ethernet, frame);
    ASSERT_EQ(l.vlanCount, 3u);
    EXPECT_EQ(l.vlans[0].tagType, 0x88a8);
    EXPECT_EQ(l.vlans[0].id, 10);
    EXPECT_EQ(l.vlans[0].priority, 1);
    EXPECT_EQ(l.vlans[0].offset, 12u);
    EXPECT_TRUE(l.vlans[1].dropEligible);
    EXPECT_EQ(l.vlans[1].id, 200);
    EXPECT_EQ(l.vlans[2].id, 4095);
    EXPECT_EQ(l.networkType, 0x86dd);
    EXPECT_EQ(l.networkOffset, 26u);
    EXPECT_EQ(l.network, NetworkKind::IPv6);
    EXPECT_EQ(l.destinationPort, 53);
    EXPECT_EQ(l.payloadLength, 2u);

    // Deeper than the kept tags: all are counted, the network is still found.
    Bytes deep(kMacB.b, kMacB.b + 6);
    deep.insert(deep.end(), kMacA.b, kMacA.b + 6);
    for (int i = 0; i < 20; ++i)
        deep.insert(deep.end(), {0x81, 0x00, 0x00, static_cast<std::uint8_t>(i)});
    deep.insert(deep.end(), {0x86, 0xdd});
    deep.insert(deep.end(), inner.begin(), inner.end());
    l = Walk(LinkKind::Ethernet, deep);
    EXPECT_EQ(l.vlanCount, 20u);
    EXPECT_EQ(l.network, NetworkKind::IPv6);
    EXPECT_EQ(l.destinationPort, 53);
}

TEST(FrameLayers, LinkKindsFindTheNetworkHeader) {
    const Bytes v4 = Ipv4(Ip(17), UdpHeader(68, 67, {1}));
    const Bytes v6 = Udp6(546, 547, {1});
    const struct {
        const char* name;
        LinkKind link;
        Bytes frame;
        std::uint32_t networkOffset;
        NetworkKind network;
        std::uint8_t addressLength;
    } cases[] = {
        {"cooked v1", LinkKind::LinuxCooked, Cooked(0, {1, 2, 3, 4, 5, 6}, 0x0800, v4), 16,
         NetworkKind::IPv4, 6},
        {"cooked v2", LinkKind::LinuxCooked2, Cooked2(0x86dd, 3, 4, {1, 2, 3, 4, 5, 6}, v6), 20,
         NetworkKind::IPv6, 6},
        {"raw v4", LinkKind::RawIp, v4, 0, NetworkKind::IPv4, 0},
        {"raw v6", LinkKind::RawIp, v6, 0, NetworkKind::IPv6, 0},
        {"raw ipv6 type", LinkKind::RawIPv6, v6, 0, NetworkKind::IPv6, 0},
        {"loopback le v4", LinkKind::BsdLoopback, Loopback(2, false, v4), 4, NetworkKind::IPv4, 0},
        {"loopback be v6 30", LinkKind::BsdLoopback, Loopback(30, true, v6), 4, NetworkKind::IPv6,
         0},
        {"loopback 24", LinkKind::OpenBsdLoopback, Loopback(24, true, v6), 4, NetworkKind::IPv6, 0},
    };
    for (const auto& c : cases) {
        FrameLayers l = Walk(c.link, c.frame);
        EXPECT_EQ(l.networkOffset, c.networkOffset) << c.name;
        EXPECT_EQ(l.network, c.network) << c.name;
        EXPECT_EQ(l.addressLength, c.addressLength) << c.name;
        EXPECT_TRUE(l.hasPorts) << c.name;
        EXPECT_EQ(l.payloadLength, 1u) << c.name;
    }
}

TEST(FrameLayers, Ipv6ExtensionChainsAndFragments) {
    Bytes udp = UdpHeader(1000, 53, {1, 2, 3, 4});
    Bytes chain = Cat({Extension(60, {1, 4, 0, 0, 0, 0}), Extension(17, {})});
    FrameLayers l =
        Walk(LinkKind::RawIPv6, Ipv6Packet(Ipv6Fields().Next(0).Extensions(chain), udp));
    EXPECT_EQ(l.extensionCount, 2);
    EXPECT_EQ(l.transportProtocol, 17);
    EXPECT_EQ(l.transportOffset, 56u);
    EXPECT_EQ(l.payloadLength, 4u);

    // The first fragment has its transport; a later one has none.
    Bytes first = Ipv6(Ipv6Fields().Next(44).Extensions(FragmentHeader(17, 0, true, 7)), udp);
    l = Walk(LinkKind::RawIPv6, first);
    EXPECT_FALSE(l.laterFragment);
    EXPECT_TRUE(l.hasPorts);
    Bytes later = Ipv6(Ipv6Fields().Next(44).Extensions(FragmentHeader(17, 185, false, 7)), udp);
    l = Walk(LinkKind::RawIPv6, later);
    EXPECT_TRUE(l.laterFragment);
    EXPECT_FALSE(l.hasTransport);
    EXPECT_FALSE(l.hasPorts);
}

TEST(FrameLayers, CutFramesLeaveWhatIsMissingAbsent) {
    const Bytes frame =
        VlanTagged(kMacB, kMacA, {{0x8100, 5}}, 0x86dd, Udp6(5353, 5353, {1, 2, 3, 4, 5, 6, 7, 8}));
    // Every prefix walks without reading past it, and never claims a field
    // that lies beyond it.
    for (std::size_t n = 0; n <= frame.size(); ++n) {
        const Bytes cut = Prefix(frame, n);
        FrameLayers l = Walk(LinkKind::Ethernet, cut);
        EXPECT_EQ(l.linkComplete, n >= 18) << n;
        EXPECT_EQ(l.network == NetworkKind::IPv6, n >= 18 + 40) << n;
        EXPECT_EQ(l.hasPorts, n >= 18 + 48) << n;
        EXPECT_LE(l.payloadOffset + l.payloadLength, n) << n;
    }
    // A payload length that claims less than the captured bytes ends the
    // packet there (Ethernet padding is not payload).
    Bytes padded = Udp6(1, 2, {1, 2});
    padded.resize(padded.size() + 10, 0);
    FrameLayers l = Walk(LinkKind::RawIPv6, padded);
    EXPECT_EQ(l.networkEnd, 50u);
    EXPECT_EQ(l.payloadLength, 2u);
}

} // namespace
} // namespace quillet::test
