// The full decoding level: on the frames the classic level decodes it gives
// the classic columns 1 and 2, counts and lines; on the others (IPv6, VLAN
// tags, the other link kinds) the rows, the Info column and the sections of
// its own.

#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "capfile/capture_file_reader.h"
#include "tests/decode/modern_frame_builder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

const Mac kMacB{{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}};

CaptureRecordHeader HeaderOf(const Bytes& frame, std::uint32_t wireLength, LinkKind link) {
    CaptureRecordHeader header;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = wireLength;
    header.link = link;
    return header;
}

RecordingRow RowAt(DecodeLevel level, const Bytes& frame, PacketStatistics* counters,
                   LinkKind link = LinkKind::Ethernet, int wireLength = -1) {
    const auto wire = wireLength < 0 ? static_cast<std::uint32_t>(frame.size())
                                     : static_cast<std::uint32_t>(wireLength);
    RecordingRow row;
    FormatPacketRow(HeaderOf(frame, wire, link), ByteView(frame.data(), frame.size()), row,
                    counters, level);
    return row;
}

DetailLines ListAt(DecodeLevel level, const Bytes& frame, LinkKind link = LinkKind::Ethernet,
                   int wireLength = -1) {
    const auto wire = wireLength < 0 ? static_cast<std::uint32_t>(frame.size())
                                     : static_cast<std::uint32_t>(wireLength);
    DetailLines lines;
    FormatPacketDetails(HeaderOf(frame, wire, link), ByteView(frame.data(), frame.size()), lines, 0,
                        level);
    return lines;
}

// The full listing equals the classic one except for sections inserted after
// the classic lines and before the dump.
void ExpectClassicListing(const Bytes& frame, std::uint32_t wireLength, const std::string& what) {
    const DetailLines classic =
        ListAt(DecodeLevel::Classic, frame, LinkKind::Ethernet, static_cast<int>(wireLength));
    const DetailLines full =
        ListAt(DecodeLevel::Full, frame, LinkKind::Ethernet, static_cast<int>(wireLength));
    const std::vector<std::string> classicHead = BeforeDump(classic);
    const std::vector<std::string> fullHead = BeforeDump(full);
    ASSERT_GE(fullHead.size(), classicHead.size()) << what;
    EXPECT_TRUE(std::equal(classicHead.begin(), classicHead.end(), fullHead.begin())) << what;
    EXPECT_EQ(DumpOf(classic), DumpOf(full)) << what;
}

void ExpectClassicRow(const Bytes& frame, std::uint32_t wireLength, const std::string& what) {
    PacketStatistics classicCounts, fullCounts;
    const RecordingRow classic = RowAt(DecodeLevel::Classic, frame, &classicCounts,
                                       LinkKind::Ethernet, static_cast<int>(wireLength));
    const RecordingRow full = RowAt(DecodeLevel::Full, frame, &fullCounts, LinkKind::Ethernet,
                                    static_cast<int>(wireLength));
    EXPECT_EQ(classic.columns[1], full.columns[1]) << what;
    EXPECT_EQ(classic.columns[2], full.columns[2]) << what;
    EXPECT_FALSE(classic.set[kInfoColumn]) << what;
    const PacketCounts c = classicCounts.Snapshot();
    const PacketCounts f = fullCounts.Snapshot();
    EXPECT_TRUE(
        std::equal(c.values.begin(), c.values.begin() + kTrafficCounterCount, f.values.begin()))
        << what;
}

class FullLevel : public ::testing::Test {
protected:
    void SetUp() override { SetHostNameResolver(&TestHostName); }
};

TEST_F(FullLevel, EveryClassicFrameOfTheSampleCaptureAndItsPrefixes) {
    auto reader = capfile::CaptureFileReader::Open(QUILLET_SOURCE_DIR "/data/sample.cap");
    ASSERT_TRUE(reader);
    capfile::Packet packet;
    int frames = 0;
    while (reader->Next(&packet) == capfile::ReadStatus::Packet) {
        const Bytes frame(packet.bytes.begin(), packet.bytes.end());
        // The frames the system decodes: untagged Ethernet with IPv4 or ARP.
        const std::uint16_t type = frame.size() >= 14 ? (frame[12] << 8 | frame[13]) : 0;
        if (type != 0x0800 && type != 0x0806 && type != 0x8035)
            continue;
        ++frames;
        // The whole frame, then cut short as a small snapshot length would,
        // with the wire length of the whole frame.
        for (std::size_t n :
             {frame.size(), std::size_t{60}, std::size_t{38}, std::size_t{20}, std::size_t{13}}) {
            const Bytes cut = Prefix(frame, std::min(n, frame.size()));
            const std::string what =
                "frame " + std::to_string(frames) + " cut " + std::to_string(n);
            ExpectClassicRow(cut, packet.wireLength, what);
            ExpectClassicListing(cut, packet.wireLength, what);
        }
    }
    EXPECT_GT(frames, 10);
}

TEST_F(FullLevel, HandMadeClassicFramesAndTheirEdges) {
    Bytes tcp = TcpHeader(TcpFields().Ports(1032, 80).Flags(0x18), {'G', 'E', 'T', ' '});
    SetTransportChecksum(tcp, {{192, 168, 0, 5}}, {{10, 0, 0, 1}}, 6);
    const std::vector<std::pair<std::string, Bytes>> frames = {
        {"tcp", Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(6), tcp))},
        {"udp dns port",
         Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(17), UdpHeader(5353, 53, Repeat(0, 12))))},
        {"icmp", Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(1), IcmpHeader(8, 0, 1, 2)))},
        {"igmp", Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(2), Repeat(0, 8)))},
        {"ip in ip",
         Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(4), Ipv4(Ip(17), UdpHeader(1, 2, {1}))))},
        {"later fragment",
         Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(17).Fragment(0x0010), Repeat(1, 16)))},
        {"version 6 in 0x0800",
         Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(6).Version(6), TcpHeader(TcpFields(), {})))},
        {"bad hlen", Ethernet(kBroadcast, kMacA, 0x0800, Bytes{0x44, 0, 0, 20, 0, 0, 0, 0, 64, 6,
                                                               0,    0, 1, 2,  3, 4, 5, 6, 7,  8})},
        {"arp", Ethernet(kBroadcast, kMacA, 0x0806,
                         Arp(1, 1, Bytes(kMacA.b, kMacA.b + 6), {{10, 0, 0, 1}}, Repeat(0, 6),
                             {{10, 0, 0, 2}}))},
        {"rarp", Ethernet(kBroadcast, kMacA, 0x8035,
                          Arp(1, 3, Bytes(kMacA.b, kMacA.b + 6), {{10, 0, 0, 1}}, Repeat(0, 6),
                              {{10, 0, 0, 2}}))},
        {"twelve bytes", Prefix(Ethernet(kBroadcast, kMacA, 0x0800, {}), 12)},
        {"five bytes", Repeat(1, 5)},
    };
    for (const auto& [name, frame] : frames) {
        ExpectClassicRow(frame, static_cast<std::uint32_t>(frame.size()), name);
        ExpectClassicListing(frame, static_cast<std::uint32_t>(frame.size()), name);
        // A wire length the packet's own length fields exceed.
        ExpectClassicRow(frame, 30, name + " short wire");
        ExpectClassicListing(frame, 30, name + " short wire");
    }
}

TEST_F(FullLevel, RowsOfTheFramesBeyondTheClassicLevel) {
    const Bytes tcp6 = Ipv6Packet(Ipv6Fields(), TcpHeader(TcpFields().Ports(443, 51711), {}));
    const Bytes dhcp6 = Ipv6Packet(Ipv6Fields().Next(17).Source("fe80::1").Destination("ff02::1:2"),
                                   UdpHeader(546, 547, {1, 2, 3, 4}));
    Bytes echo = IcmpHeader(128, 0, 11087, 1);
    const Bytes ping6 = Ipv6Packet(Ipv6Fields().Next(58).Source("::1").Destination("::1"), echo);
    const Ip6 target = Ip6Of("fe80::2");
    Bytes ns = Cat({{135, 0, 0, 0, 0, 0, 0, 0}, Bytes(target.begin(), target.end())});
    const Bytes ns6 =
        Ipv6Packet(Ipv6Fields().Next(58).Source("fe80::1").Destination("ff02::1:ff00:2"), ns);
    const Bytes gre6 = Ipv6(Ipv6Fields().Next(47), Repeat(0, 4));
    const Ip6 group = Ip6Of("ff02::fb");
    const Bytes mld2 = Ipv6Packet(
        Ipv6Fields().Next(0).Extensions(Extension(58, {5, 2, 0, 0, 1, 0})).Source("fe80::1"),
        Cat({{143, 0, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0}, Bytes(group.begin(), group.end())}));
    const Bytes later6 =
        Ipv6(Ipv6Fields().Next(44).Extensions(FragmentHeader(17, 100, false, 9)), Repeat(0, 16));
    const Bytes v4 = Ipv4(Ip(17), UdpHeader(68, 67, {1}));
    const struct {
        const char* name;
        LinkKind link;
        Bytes frame;
        const char* summary;
        const char* mac;
        const char* info;
    } cases[] = {
        {"tcp6", LinkKind::Ethernet, Ethernet(kMacB, kMacA, 0x86dd, tcp6),
         "TCP: 2001:db8::1(443) > 2001:db8::2(51711)", "0:a:95:9d:68:16 > 33:33:0:0:0:1", ""},
        {"udp6", LinkKind::Ethernet, Ethernet(kMacB, kMacA, 0x86dd, dhcp6),
         "UDP: fe80::1(546) > ff02::1:2(547)", "0:a:95:9d:68:16 > 33:33:0:0:0:1", ""},
        {"ping6 on loopback", LinkKind::BsdLoopback, Loopback(30, false, ping6),
         "ICMPv6: ::1 > ::1", "", "Echo request id 11087 seq 1"},
        {"ns", LinkKind::RawIp, ns6, "ICMPv6: fe80::1 > ff02::1:ff00:2", "",
         "Neighbor solicitation for fe80::2"},
        {"other next header", LinkKind::RawIPv6, gre6, "IPv6: 2001:db8::1 > 2001:db8::2", "", ""},
        {"listener report behind hop-by-hop", LinkKind::RawIPv6, mld2,
         "ICMPv6: fe80::1 > 2001:db8::2", "", "Multicast listener report v2, 1 record"},
        {"later fragment", LinkKind::RawIPv6, later6, "", "", ""},
        {"vlan v4", LinkKind::Ethernet, VlanTagged(kBroadcast, kMacA, {{0x8100, 7}}, 0x0800, v4),
         "UDP: 192.168.0.5(68) > 10.0.0.1(67)", "0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff",
         "DHCP [truncated]"},
        {"qinq v6", LinkKind::Ethernet,
         VlanTagged(kMacB, kMacA, {{0x88a8, 1}, {0x8100, 2}}, 0x86dd, tcp6),
         "TCP: 2001:db8::1(443) > 2001:db8::2(51711)", "0:a:95:9d:68:16 > 33:33:0:0:0:1", ""},
        {"ipv6 in classic's 0x0800", LinkKind::Ethernet, Ethernet(kMacB, kMacA, 0x86dd, v4),
         "0:a:95:9d:68:16 > 33:33:0:0:0:1", "0:a:95:9d:68:16 > 33:33:0:0:0:1", ""},
        {"cooked v1", LinkKind::LinuxCooked,
         Cooked(4, {0, 0x0a, 0x95, 0x9d, 0x68, 0x16}, 0x0800, v4),
         "UDP: 192.168.0.5(68) > 10.0.0.1(67)", "0:a:95:9d:68:16", "DHCP [truncated]"},
        {"cooked v2", LinkKind::LinuxCooked2, Cooked2(0x86dd, 2, 0, {}, tcp6),
         "TCP: 2001:db8::1(443) > 2001:db8::2(51711)", "", ""},
        {"cooked lldp", LinkKind::LinuxCooked, Cooked(0, {}, 0x88cc, Repeat(0, 4)),
         "Linux cooked: type 88cc", "", ""},
        {"loopback unknown family", LinkKind::BsdLoopback, Loopback(7, false, v4),
         "Loopback: family 7", "", ""},
        {"raw cut", LinkKind::RawIp, Prefix(tcp6, 30), "Raw IP", "", ""},
    };
    for (const auto& c : cases) {
        PacketStatistics counters;
        const RecordingRow row = RowAt(DecodeLevel::Full, c.frame, &counters, c.link);
        EXPECT_EQ(row.columns[kSummaryColumn], c.summary) << c.name;
        EXPECT_EQ(row.columns[kMacColumn], c.mac) << c.name;
        EXPECT_TRUE(row.set[kInfoColumn]) << c.name;
        EXPECT_EQ(row.columns[kInfoColumn], c.info) << c.name;
    }
}

// The row of a classic frame walks its IPv4 packet apart from the walk of the
// other frames: on every packet both must find the same payload, so the same
// packet untagged and behind a tag has the same Info and application count.
TEST_F(FullLevel, ClassicFramesGetTheInfoOfTheirPayload) {
    const Bytes dns = Cat({{0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 7},
                           {'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'o', 'r', 'g', 0, 0, 1, 0, 1}});
    const std::string getText = "GET /index.html HTTP/1.1\r\n\r\n";
    const Bytes get(getText.begin(), getText.end());
    const Bytes udpDns = UdpHeader(51000, 53, dns);
    Bytes longUdp = udpDns;
    longUdp[4] = 0x01; // a UDP length of 256 + 0x25, past the IP packet
    Bytes shortUdp = udpDns;
    shortUdp[4] = 0;
    shortUdp[5] = 7; // below the 8 bytes of the UDP header
    Bytes badOffset = TcpHeader(TcpFields().Ports(51000, 80), get);
    badOffset[12] = 4 << 4;
    const std::size_t getHeader = 20 + 20;
    Bytes shortHeader = Ipv4(Ip(17), udpDns);
    shortHeader[0] = 0x44; // a header length of 16 bytes
    const struct {
        const char* name;
        Bytes packet;
        const char* info;
        TrafficCounter counter; // AllPackets: no application counted
    } cases[] = {
        {"dns", Ipv4(Ip(17), udpDns), "DNS query A example.org", TrafficCounter::DNS},
        {"dns behind options", Ipv4(Ip(17).Options(Repeat(1, 4)), udpDns),
         "DNS query A example.org", TrafficCounter::DNS},
        {"http get", Ipv4(Ip(6), TcpHeader(TcpFields().Ports(51000, 80), get)),
         "HTTP GET /index.html", TrafficCounter::HTTP},
        // The packet ends where its total length says, before the captured end.
        {"http cut by the total length",
         Ipv4(Ip(6).TotalLength(static_cast<int>(getHeader + 8)),
              TcpHeader(TcpFields().Ports(51000, 80), get)),
         "HTTP GET /ind...", TrafficCounter::HTTP},
        {"tls continuation", Ipv4(Ip(6), TcpHeader(TcpFields().Ports(443, 51000), Repeat(0x42, 9))),
         "TLS continuation", TrafficCounter::TLS},
        {"udp length past the packet", Ipv4(Ip(17), longUdp), "DNS query A example.org",
         TrafficCounter::DNS},
        {"tcp without data", Ipv4(Ip(6), TcpHeader(TcpFields().Ports(443, 51000), {})), "",
         TrafficCounter::AllPackets},
        {"udp length below its header", Ipv4(Ip(17), shortUdp), "", TrafficCounter::AllPackets},
        {"tcp data offset below its header", Ipv4(Ip(6), badOffset), "",
         TrafficCounter::AllPackets},
        {"later fragment", Ipv4(Ip(17).Fragment(0x0010), udpDns), "", TrafficCounter::AllPackets},
        {"version 6 in 0x0800", Ipv4(Ip(17).Version(6), udpDns), "", TrafficCounter::AllPackets},
        {"icmp", Ipv4(Ip(1), IcmpHeader(8, 0, 1, 2)), "", TrafficCounter::AllPackets},
        {"header length below 20", shortHeader, "", TrafficCounter::AllPackets},
        {"total length below the header", Ipv4(Ip(17).TotalLength(16), udpDns), "",
         TrafficCounter::AllPackets},
        // The total length ends the packet inside the transport header.
        {"tcp header cut by the total length",
         Ipv4(Ip(6).TotalLength(20 + 12), TcpHeader(TcpFields().Ports(51000, 80), get)), "",
         TrafficCounter::AllPackets},
        {"udp header cut by the total length", Ipv4(Ip(17).TotalLength(20 + 6), udpDns), "",
         TrafficCounter::AllPackets},
    };
    for (const auto& c : cases) {
        const Bytes frames[] = {Ethernet(kBroadcast, kMacA, 0x0800, c.packet),
                                VlanTagged(kBroadcast, kMacA, {{0x8100, 5}}, 0x0800, c.packet)};
        for (const Bytes& frame : frames) {
            const bool tagged = &frame != &frames[0];
            PacketStatistics counters;
            const RecordingRow row = RowAt(DecodeLevel::Full, frame, &counters);
            EXPECT_EQ(row.columns[kInfoColumn], c.info) << c.name << (tagged ? " tagged" : "");
            using T = TrafficCounter;
            for (T counted : {T::DNS, T::DHCP, T::TLS, T::HTTP, T::QUIC})
                EXPECT_EQ(counters.Get(counted), counted == c.counter ? 1u : 0u)
                    << c.name << (tagged ? " tagged" : "");
        }
    }
}

TEST_F(FullLevel, CountersOfTheFullLevelBesideTheSystemsNine) {
    const Bytes tcp6 = Ipv6Packet(Ipv6Fields(), TcpHeader(TcpFields(), {}));
    const Bytes ping6 = Ipv6Packet(Ipv6Fields().Next(58), IcmpHeader(128, 0, 1, 1));
    const Bytes v4 = Ipv4(Ip(17), UdpHeader(68, 67, {1}));
    PacketStatistics counters;
    RowAt(DecodeLevel::Full, Ethernet(kMacB, kMacA, 0x86dd, tcp6), &counters);
    RowAt(DecodeLevel::Full, VlanTagged(kMacB, kMacA, {{0x8100, 3}}, 0x86dd, ping6), &counters);
    RowAt(DecodeLevel::Full, VlanTagged(kMacB, kMacA, {{0x8100, 3}}, 0x0800, v4), &counters);
    RowAt(DecodeLevel::Full, Cooked(0, {}, 0x0800, v4), &counters, LinkKind::LinuxCooked);
    using T = TrafficCounter;
    EXPECT_EQ(counters.Get(T::Ethernet), 3u);
    EXPECT_EQ(counters.Get(T::VlanTagged), 2u);
    EXPECT_EQ(counters.Get(T::IPv6), 2u);
    EXPECT_EQ(counters.Get(T::ICMPv6), 1u);
    EXPECT_EQ(counters.Get(T::IP), 2u); // IPv4's alone
    EXPECT_EQ(counters.Get(T::TCP), 1u);
    EXPECT_EQ(counters.Get(T::UDP), 2u);
    EXPECT_EQ(counters.Get(T::ICMP), 0u);

    // The classic level reads the same frames as the system does.
    PacketStatistics classic;
    RowAt(DecodeLevel::Classic, Ethernet(kMacB, kMacA, 0x86dd, tcp6), &classic);
    RowAt(DecodeLevel::Classic, VlanTagged(kMacB, kMacA, {{0x8100, 3}}, 0x0800, v4), &classic);
    EXPECT_EQ(classic.Get(T::Ethernet), 2u);
    EXPECT_EQ(classic.Get(T::IPv6), 0u);
    EXPECT_EQ(classic.Get(T::VlanTagged), 0u);
    EXPECT_EQ(classic.Get(T::IP), 0u);
}

// "0x..." of the 16-bit field at `at`, as the checksum lines write it.
std::string ChecksumText(const Bytes& bytes, std::size_t at) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", (bytes[at] << 8) | bytes[at + 1]);
    return text;
}

TEST_F(FullLevel, Ipv6ListingWithExtensionsAndVerifiedChecksums) {
    const Bytes udp = UdpHeader(5353, 5353, {1, 2, 3, 4});
    Ipv6Fields f = Ipv6Fields().Next(0).Extensions(Cat({Extension(60, {}), Extension(17, {})}));
    f.trafficClass = 0xb8;
    f.flowLabel = 0x12345;
    const Bytes good = Ipv6Packet(f, udp);
    Bytes bad = good;
    bad.back() ^= 0xff;
    const Bytes frame = VlanTagged(kMacB, kMacA, {{0x8100, 0x6000 | 100}}, 0x86dd, good);
    const std::vector<std::string> expected = {
        "Packet Time: 00:00:00.000000  Len: 86",
        "Ethernet:",
        "   0:a:95:9d:68:16 -> 33:33:0:0:0:1",
        "   Type: 802.1Q (0x8100)",
        "802.1Q VLAN:",
        "   ID: 100",
        "   Priority: 3",
        "   DEI: 0",
        "   Type: IPv6 (0x86dd)",
        "IP header(v6): ",
        "   2001:db8::1 > 2001:db8::2",
        "   Version: 6",
        "   Traffic Class: 0xb8",
        "   Flow Label: 0x12345",
        "   Payload Length: 28",
        "   Next Header: Hop-by-Hop Options (0)",
        "   Hop Limit: 64",
        "   Hop-by-Hop Options: 8 bytes, next Destination Options (60)",
        "   Destination Options: 8 bytes, next UDP (17)",
        "UDP Header:",
        "   Ports: 5353 > 5353 ",
        "   Length: 12",
        "   Checksum: " + ChecksumText(good, 40 + 16 + 6) + " (correct)",
        // Four bytes on the mDNS port are no DNS header.
        "mDNS Message : truncated mDNS",
    };
    EXPECT_EQ(BeforeDump(ListAt(DecodeLevel::Full, frame)), expected);
    const std::vector<std::string> badLines =
        BeforeDump(ListAt(DecodeLevel::Full, bad, LinkKind::RawIPv6));
    ASSERT_FALSE(badLines.empty());
    ASSERT_GE(badLines.size(), 2u);
    const std::string& checksumLine = badLines[badLines.size() - 2];
    EXPECT_NE(checksumLine.find("(incorrect)"), std::string::npos) << checksumLine;
    EXPECT_EQ(badLines[1], "Raw IP:");
}

TEST_F(FullLevel, Icmpv6MessagesAndTheirOptions) {
    const Ip6 target = Ip6Of("fe80::2");
    const Bytes ns = Cat({{135, 0, 0, 0, 0, 0, 0, 0},
                          Bytes(target.begin(), target.end()),
                          {1, 1, 0, 0x0a, 0x95, 0x9d, 0x68, 0x16}});
    const Ip6 prefix = Ip6Of("2001:db8:1::");
    const Bytes ra = Cat({{134, 0, 0, 0, 64, 0x40, 0x07, 0x08, 0, 0, 0, 0, 0, 0, 0, 0},
                          {3, 4, 64, 0xc0, 0, 0, 0x0e, 0x10, 0, 0, 0x07, 0x08, 0, 0, 0, 0},
                          Bytes(prefix.begin(), prefix.end()),
                          {5, 1, 0, 0, 0, 0, 0x05, 0xdc}});
    const Bytes inner =
        Ipv6Packet(Ipv6Fields().Next(17).Source("2001:db8::2").Destination("2001:db8::9"),
                   UdpHeader(40000, 33434, {0}));
    const Bytes unreachable = Cat({{1, 4, 0, 0, 0, 0, 0, 0}, inner});
    const struct {
        const char* name;
        Bytes message;
        std::vector<std::string> tail; // the lines after "   Code: ..." and the checksum
    } cases[] = {
        {"neighbor solicitation",
         ns,
         {"   Target: fe80::2", "   Option: Source Link-Layer Address 0:a:95:9d:68:16"}},
        {"router advertisement",
         ra,
         {"   Hop Limit: 64", "   Flags: 0x40 other", "   Router Lifetime: 1800",
          "   Reachable Time: 0", "   Retransmit Timer: 0",
          "   Option: Prefix 2001:db8:1::/64, valid 3600, preferred 1800, flags 0xc0 on-link "
          "autonomous",
          "   Option: MTU 1500"}},
        {"port unreachable",
         unreachable,
         {"   Offending packet(v6): 2001:db8::2 > 2001:db8::9", "      Next Header: UDP (17)",
          "      Ports: 40000 > 33434"}},
        {"echo cut after the type",
         Prefix(IcmpHeader(129, 0, 1, 2), 6),
         {"ICMPv6 message truncated"}},
    };
    for (const auto& c : cases) {
        const Bytes packet =
            Ipv6Packet(Ipv6Fields().Next(58).Source("fe80::1").Destination("ff02::1"), c.message);
        const std::vector<std::string> lines =
            BeforeDump(ListAt(DecodeLevel::Full, packet, LinkKind::RawIPv6));
        const auto header = std::find(lines.begin(), lines.end(), "ICMPv6 Header:");
        ASSERT_NE(header, lines.end()) << c.name;
        ASSERT_GE(lines.end() - header, 4) << c.name;
        EXPECT_NE(header[3].find("(correct)"), std::string::npos) << c.name << ": " << header[3];
        EXPECT_EQ(std::vector<std::string>(header + 4, lines.end()), c.tail) << c.name;
    }
}

TEST_F(FullLevel, CutHeadersSaySoAndKeepTheLinesBeforeThem) {
    const Bytes tcp6 = Ipv6Packet(Ipv6Fields(), TcpHeader(TcpFields().Ports(1, 2), {}));
    const Bytes frame = VlanTagged(kMacB, kMacA, {{0x8100, 5}}, 0x86dd, tcp6);
    // Every prefix lists without reading past it; the dump covers it whole.
    for (std::size_t n = 14; n <= frame.size(); ++n) {
        const DetailLines lines = ListAt(DecodeLevel::Full, Prefix(frame, n), LinkKind::Ethernet,
                                         static_cast<int>(frame.size()));
        const std::vector<std::string> dump = DumpOf(lines);
        EXPECT_EQ(dump.size(), 1 + (n + 7) / 8) << n;
    }
    const std::vector<std::string> vlanCut =
        BeforeDump(ListAt(DecodeLevel::Full, Prefix(frame, 16)));
    EXPECT_EQ(vlanCut.back(), "802.1Q VLAN: truncated");
    const std::vector<std::string> ipCut = BeforeDump(ListAt(DecodeLevel::Full, Prefix(frame, 40)));
    EXPECT_EQ(ipCut.back(), "IPv6 Header : truncated");
    const std::vector<std::string> tcpCut =
        BeforeDump(ListAt(DecodeLevel::Full, Prefix(frame, 18 + 40 + 2), LinkKind::Ethernet,
                          static_cast<int>(frame.size())));
    EXPECT_EQ(tcpCut.back(), "   2001:db8::1 > 2001:db8::2: [tcp]");
}

} // namespace
} // namespace quillet::test
