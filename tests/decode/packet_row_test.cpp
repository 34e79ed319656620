// The list row: summary and MAC columns, and what each frame counts.

#include "app/decode/format_packet_row.h"
#include "tests/decode/frame_builder.h"

#include <gtest/gtest.h>
#include <optional>

namespace quillet::test {
namespace {

const Mac kMac012345{{0x00, 0x01, 0x02, 0x03, 0x04, 0x05}};
const Mac kMacV6Multicast{{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}};
const char kMacText[] = "0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff";

Bytes Tcp(const TcpFields& t = {}) {
    return Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(6), TcpHeader(t, {})));
}

Bytes ArpFrame(std::uint16_t type, std::uint16_t operation) {
    return Ethernet(
        kBroadcast, kMacA, type,
        Arp(1, operation, Repeat(0x11, 6), {{10, 0, 0, 1}}, Repeat(0, 6), {{10, 0, 0, 2}}));
}

// Counts in the order Ethernet, IP, UDP, TCP, ARP, ICMP, IGMP.
struct Counts {
    std::uint32_t ethernet, ip, udp, tcp, arp, icmp, igmp;
};

struct RowCase {
    const char* name;
    Bytes frame;
    std::optional<std::uint32_t> wireLength; // default: the frame's size
    std::optional<std::string> summary;      // none: column 1 never set
    std::string mac;
    Counts counts;
};

std::vector<RowCase> RowCases() {
    Bytes igmp = Ethernet(kBroadcast, kMacA, 0x0800,
                          Ipv4(Ip(2).Destination({{224, 0, 0, 22}}), Repeat(0, 8)));
    Bytes laterFragment =
        Ethernet(kBroadcast, kMacA, 0x0800,
                 Ipv4(Ip(17).Fragment(0x00b9), UdpHeader(53, 1025, Repeat(1, 20))));
    Bytes ipInIp =
        Ethernet(kBroadcast, kMacA, 0x0800,
                 Ipv4(Ip(4), Ipv4(Ip(6).Source({{1, 1, 1, 1}}).Destination({{2, 2, 2, 2}}),
                                  TcpHeader({}, {}))));
    Bytes badHeaderLength = Tcp();
    badHeaderLength[14] = 0x44;
    Bytes shortArp = ArpFrame(0x0806, 1);
    shortArp.resize(14 + 7);
    // PLN 2: the 4-byte target address would reach 2 bytes past capture end.
    Bytes shortPln =
        Ethernet(kBroadcast, kMacA, 0x0806, Bytes{0, 1, 8,  0, 6, 2, 0, 1,  1,  2,  3,  4,
                                                  5, 6, 10, 0, 7, 8, 9, 10, 11, 12, 10, 1});
    return {
        {"Tcp",
         Tcp(),
         {},
         "TCP: 192.168.0.5(1032) > 10.0.0.1(80)",
         kMacText,
         {1, 1, 0, 1, 0, 0, 0}},
        {"Udp",
         Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(17), UdpHeader(5353, 53, {}))),
         {},
         "UDP: 192.168.0.5(5353) > 10.0.0.1(53)",
         kMacText,
         {1, 1, 1, 0, 0, 0, 0}},
        {"Icmp",
         Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(Ip(1), IcmpHeader(8, 0, 1, 1))),
         {},
         "ICMP: 192.168.0.5 > 10.0.0.1",
         kMacText,
         {1, 1, 0, 0, 0, 1, 0}},
        {"Igmp", igmp, {}, "IGMP: 192.168.0.5 > 224.0.0.22", kMacText, {1, 1, 0, 0, 0, 0, 1}},
        {"IpInIpShowsOuterAddresses",
         ipInIp,
         {},
         "IP: 192.168.0.5 > 10.0.0.1",
         kMacText,
         {1, 1, 0, 0, 0, 0, 0}},
        {"Ipv6IsNotDecoded",
         Ethernet(kMacV6Multicast, kMac012345, 0x86dd, Repeat(0, 40)),
         {},
         "0:1:2:3:4:5 > 33:33:0:0:0:1",
         "0:1:2:3:4:5 > 33:33:0:0:0:1",
         {1, 0, 0, 0, 0, 0, 0}},
        {"ArpRequest",
         ArpFrame(0x0806, 1),
         {},
         "ARP(Req): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"ArpResponse",
         ArpFrame(0x0806, 2),
         {},
         "ARP(Res): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"ReverseArpRequest",
         ArpFrame(0x8035, 3),
         {},
         "ARP(Req): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"ReverseArpResponse",
         ArpFrame(0x8035, 4),
         {},
         "ARP(Res): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"InverseArpRequest",
         ArpFrame(0x0806, 8),
         {},
         "ARP(Req): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"InverseArpResponse",
         ArpFrame(0x0806, 9),
         {},
         "ARP(Res): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"ArpUnnamedOperation",
         ArpFrame(0x0806, 5),
         {},
         "ARP(): 10.0.0.1 > 10.0.0.2",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"ArpFixedPartCut", shortArp, {}, kMacText, kMacText, {1, 0, 0, 0, 1, 0, 0}},
        {"ArpShortPlnTargetPastCaptureEnd",
         shortPln,
         {},
         "ARP(Req): 10.0.7.8 > ?",
         kMacText,
         {1, 0, 0, 0, 1, 0, 0}},
        {"LaterFragmentLeavesSummaryEmpty",
         laterFragment,
         {},
         std::nullopt,
         kMacText,
         {1, 1, 0, 0, 0, 0, 0}},
        {"TotalLengthBeyondWire", Tcp(), 14 + 39, kMacText, kMacText, {1, 1, 0, 0, 0, 0, 0}},
        {"WireShorterThanEthernetHeader", Tcp(), 10, kMacText, kMacText, {1, 1, 0, 0, 0, 0, 0}},
        {"BadHeaderLength", badHeaderLength, {}, kMacText, kMacText, {1, 1, 0, 0, 0, 0, 0}},
        {"IpHeaderCut", Prefix(Tcp(), 33), 54, kMacText, kMacText, {1, 1, 0, 0, 0, 0, 0}},
        {"TcpPortsPastCaptureEnd",
         Prefix(Tcp(), 37),
         54,
         "TCP: 192.168.0.5 > 10.0.0.1",
         kMacText,
         {1, 1, 0, 1, 0, 0, 0}},
        {"EthernetHeaderCutAfterAddresses",
         Prefix(Tcp(), 12),
         54,
         "Ether header truncated",
         kMacText,
         {0, 0, 0, 0, 0, 0, 0}},
        {"EthernetHeaderCutInAddresses",
         Prefix(Tcp(), 10),
         54,
         "Ether header truncated",
         "",
         {0, 0, 0, 0, 0, 0, 0}},
    };
}

class PacketRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(PacketRowTest, FillsColumnsAndCounts) {
    const RowCase& c = GetParam();
    PacketStatistics counters;
    RecordingRow row = RowOf(
        c.frame, c.wireLength.value_or(static_cast<std::uint32_t>(c.frame.size())), &counters);
    EXPECT_EQ(row.columns[kMacColumn], c.mac);
    EXPECT_FALSE(row.set[0]);
    if (c.summary) {
        EXPECT_TRUE(row.set[kSummaryColumn]);
        EXPECT_EQ(row.columns[kSummaryColumn], *c.summary);
    } else {
        EXPECT_FALSE(row.set[kSummaryColumn]);
    }
    PacketCounts got = counters.Snapshot();
    EXPECT_EQ(got[TrafficCounter::Ethernet], c.counts.ethernet);
    EXPECT_EQ(got[TrafficCounter::IP], c.counts.ip);
    EXPECT_EQ(got[TrafficCounter::UDP], c.counts.udp);
    EXPECT_EQ(got[TrafficCounter::TCP], c.counts.tcp);
    EXPECT_EQ(got[TrafficCounter::ARP], c.counts.arp);
    EXPECT_EQ(got[TrafficCounter::ICMP], c.counts.icmp);
    EXPECT_EQ(got[TrafficCounter::IGMP], c.counts.igmp);
    // The capture thread counts these two itself.
    EXPECT_EQ(got[TrafficCounter::AllPackets], 0u);
    EXPECT_EQ(got[TrafficCounter::TotalBytes], 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, PacketRowTest, testing::ValuesIn(RowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketRow, RecreatedRowCountsNothing) {
    PacketStatistics& global = TrafficCounters();
    PacketCounts before = global.Snapshot();
    RecordingRow row = RowOf(Tcp(), 54, nullptr);
    EXPECT_EQ(row.columns[kSummaryColumn], "TCP: 192.168.0.5(1032) > 10.0.0.1(80)");
    EXPECT_EQ(global.Snapshot(), before);
}

TEST(PacketRow, ReadsNoMoreThanTheCapturedLength) {
    // The header claims 54 captured bytes but the buffer holds 36: the row is
    // made from the 36 and no byte after them is touched (ASan checks).
    Bytes frame = Tcp();
    auto* cut = new std::uint8_t[36];
    std::copy_n(frame.begin(), 36, cut);
    CaptureRecordHeader header;
    header.capturedLength = 54;
    header.wireLength = 54;
    RecordingRow row;
    FormatPacketRow(header, ByteView(cut, 36), row, nullptr);
    delete[] cut;
    EXPECT_EQ(row.columns[kSummaryColumn], "TCP: 192.168.0.5 > 10.0.0.1");
}

TEST(PacketRow, FromStoredRecord) {
    Bytes frame = Tcp();
    Bytes record(20 + frame.size());
    CaptureRecordHeader header;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = header.capturedLength;
    StoreCaptureRecordHeader(record.data(), header);
    std::copy(frame.begin(), frame.end(), record.begin() + 20);
    RecordingRow row;
    FormatPacketRowFromRecord(ByteView(record.data(), record.size()), row, nullptr);
    EXPECT_EQ(row.columns[kSummaryColumn], "TCP: 192.168.0.5(1032) > 10.0.0.1(80)");
    EXPECT_EQ(row.columns[kMacColumn], kMacText);
}

} // namespace
} // namespace quillet::test
