// Detail listings: the header line, Ethernet, ARP and IPv4 lines, exact texts.

#include "app/decode/format_packet_details.h"
#include "app/decode/protocol_names.h"
#include "tests/decode/frame_builder.h"

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

const Lines kEthernetIp = {"Ethernet:", "   0:a:95:9d:68:16 -> ff:ff:ff:ff:ff:ff",
                           "   Type: IP (0x0800)"};
const Lines kEthernetArp = {"Ethernet:", "   0:a:95:9d:68:16 -> ff:ff:ff:ff:ff:ff",
                            "   Type: ARP (0x0806)"};

Lines Join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes IpFrame(const Ipv4Fields& f, const Bytes& payload) {
    return Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(f, payload));
}

Bytes ArpFrame(std::uint16_t type, const Bytes& arp) {
    return Ethernet(kBroadcast, kMacA, type, arp);
}

struct DetailCase {
    const char* name;
    Bytes frame;
    std::uint32_t wireLength; // 0: the frame's size
    Lines expected;           // the lines after the header line, before the dump
};

std::vector<DetailCase> DetailCases() {
    BuildProtocolNames();
    Bytes arpRequest = Arp(1, 1, Repeat(0x11, 6), {{10, 77, 0, 3}}, Repeat(0, 6), {{10, 77, 0, 4}});
    Bytes arpOp5 = Arp(1, 5, Repeat(0x11, 6), {{10, 0, 0, 1}}, Repeat(0, 6), {{10, 0, 0, 2}});
    Bytes arpOp9 = Arp(1, 9, Repeat(0x11, 6), {{10, 0, 0, 1}}, Repeat(0, 6), {{10, 0, 0, 2}});
    Bytes arpHln0 = {0, 1, 8, 0, 0, 4, 0, 2, 10, 0, 0, 7, 10, 0, 0, 8};
    Bytes arp8ByteHw = Arp(6, 1, {0, 1, 2, 3, 4, 5, 6, 7}, {{10, 0, 0, 1}},
                           {8, 9, 10, 11, 12, 13, 14, 15}, {{10, 0, 0, 2}});
    // Hardware type 19 (ATM): the type-and-length octets announce a source
    // protocol address of 200 bytes that the frame does not hold.
    Bytes atmCut = Arp(19, 1, Repeat(0, 6), {{10, 0, 0, 1}}, Repeat(0, 6), {{10, 0, 0, 2}});
    atmCut[8] = 200;
    Bytes atmWhole = Arp(19, 1, Repeat(0, 6), {{10, 0, 0, 1}}, Repeat(0, 6), {{10, 0, 0, 2}});
    atmWhole[4] = 2; // source ATM number: 2 bytes
    atmWhole[5] = 0;
    atmWhole[8] = 0; // no protocol or target addresses
    atmWhole[9] = 0;
    atmWhole[10] = 0;
    atmWhole[11] = 0;
    // 12 fixed bytes (HLN 2, PLN 0 to the ARP decoder) and the 2-byte ATM number.
    atmWhole.resize(14);
    atmWhole[12] = 0x47;
    atmWhole[13] = 0x00;

    Bytes igmp = Repeat(0, 8);
    Bytes udp = UdpHeader(5353, 53, Repeat('q', 4));
    SetTransportChecksum(udp, {{1, 1, 1, 1}}, {{2, 2, 2, 2}}, 17);
    Bytes ipInIp = Ipv4(Ip(17).Source({{1, 1, 1, 1}}).Destination({{2, 2, 2, 2}}), udp);
    std::string udpSum = "   Checksum: 0x" + [&] {
        char b[8];
        std::snprintf(b, sizeof b, "%x", (udp[6] << 8) | udp[7]);
        return std::string(b);
    }() + " (correct)";

    Bytes badHlen = IpFrame(Ip(6), TcpHeader({}, {}));
    badHlen[14] = 0x44;

    const Lines ipHead = {"IP header(v4): ", "   192.168.0.5 > 10.0.0.1"};
    return {
        {"EthernetOnlyFrame", Repeat(0xaa, 10), 0, {"Ether header truncated"}},
        {"ArpRequestAsksTheResolver", ArpFrame(0x0806, arpRequest), 0,
         Join({kEthernetArp,
               {"ARP Header: ", "   Opcode: request(0x0001)",
                "   MAC: 11:11:11:11:11:11 > 0:0:0:0:0:0", "   IP: host3 > host4"}})},
        {"InverseArpResponse", ArpFrame(0x0806, arpOp9), 0,
         Join({kEthernetArp,
               {"ARP Header: ", "   Opcode: response(0x0009)",
                "   MAC: 11:11:11:11:11:11 > 0:0:0:0:0:0", "   IP: 10.0.0.1 > 10.0.0.2"}})},
        {"ArpUnnamedOperation", ArpFrame(0x0806, arpOp5), 0,
         Join({kEthernetArp,
               {"ARP Header: ", "   Opcode: (0x0005)", "   MAC: 11:11:11:11:11:11 > 0:0:0:0:0:0",
                "   IP: 10.0.0.1 > 10.0.0.2"}})},
        {"ReverseArp",
         ArpFrame(0x8035, arpOp5),
         0,
         {"Ethernet:", "   0:a:95:9d:68:16 -> ff:ff:ff:ff:ff:ff", "   Type: 8035 (0x8035)",
          "ARP Header: ", "   Opcode: (0x0005)", "   MAC: 11:11:11:11:11:11 > 0:0:0:0:0:0",
          "   IP: 10.0.0.1 > 10.0.0.2"}},
        {"ArpZeroLengthHardwareAddresses", ArpFrame(0x0806, arpHln0), 0,
         Join({kEthernetArp,
               {"ARP Header: ", "   Opcode: response(0x0002)", "   MAC: (none) > (none)",
                "   IP: 10.0.0.7 > 10.0.0.8"}})},
        {"ArpEightByteHardwareAddresses", ArpFrame(0x0806, arp8ByteHw), 0,
         Join({kEthernetArp,
               {"ARP Header: ", "   Opcode: request(0x0001)",
                "   MAC: 0:1:2:3:4:5:6:7 > 8:9:a:b:c:d:e:f", "   IP: 10.0.0.1 > 10.0.0.2"}})},
        {"ArpFixedPartCut", ArpFrame(0x0806, Prefix(arpOp5, 7)), 0,
         Join({kEthernetArp, {"ARP Packet : truncated"}})},
        {"ArpAddressesCut", ArpFrame(0x0806, Prefix(arpOp5, 27)), 0,
         Join({kEthernetArp, {"ARP Header: truncated-arp"}})},
        {"AtmArpAddressesCut", ArpFrame(0x0806, atmCut), 0,
         Join({kEthernetArp, {"ATMARP Header: truncated"}})},
        {"AtmArpWhole", ArpFrame(0x0806, atmWhole), 0,
         Join({kEthernetArp,
               {"ARP Header: ", "   Opcode: request(0x0001)", "   MAC: 0:0 > 0:0",
                "   IP: 0.0.71.0 > ?"}})},
        {"IpHeaderCut", Prefix(IpFrame(Ip(6), TcpHeader({}, {})), 33), 54,
         Join({kEthernetIp, {"IP Header : truncated"}})},
        {"IpShorterOnWireThanAHeader", IpFrame(Ip(6), TcpHeader({}, {})), 30,
         Join({kEthernetIp, {"IP header: truncated-ip 16"}})},
        {"IpBadHeaderLength", badHlen, 0, Join({kEthernetIp, {"IP header: bad-hlen 16"}})},
        // A total length below the header length stops the decoding where the
        // payload length would be used, and only there.
        {"IpTotalLengthBelowHeaderLength", IpFrame(Ip(6).TotalLength(10), TcpHeader({}, {})), 0,
         Join({kEthernetIp,
               ipHead,
               {"   Protocol: TCP (0x006 / 6)", "   Length: 10", "IP header: bad-len 10"}})},
        {"IpInIpTotalLengthBelowHeaderLength", IpFrame(Ip(4).TotalLength(10), ipInIp), 0,
         Join({kEthernetIp, ipHead, {"IP header: bad-len 10"}})},
        {"IpTotalLengthBelowHeaderLengthWithoutPayloadUse", IpFrame(Ip(99).TotalLength(10), igmp),
         0, Join({kEthernetIp, ipHead, {"   Protocol: 0x63 / 99", "   Length: 10"}})},
        {"IpLaterFragment", IpFrame(Ip(17).Fragment(0x2010), udp), 0,
         Join({kEthernetIp, {"IP header(v4): "}})},
        {"IpLaterFragmentWithTotalLengthBelowHeaderLength",
         IpFrame(Ip(17).Fragment(0x2010).TotalLength(10), udp), 0,
         Join({kEthernetIp, {"IP header(v4): "}})},
        {"IpInIp", IpFrame(Ip(4), ipInIp), 0,
         Join({kEthernetIp,
               ipHead,
               {"IP header(v4): ", "   1.1.1.1 > 2.2.2.2", "   Protocol: UDP (0x11 / 17)",
                "   Length: 32", "UDP Header:", "   Ports: 5353 > 53 ", "   Length: 12", udpSum}})},
        {"IpInIpInnerHeaderCut", Prefix(IpFrame(Ip(4), ipInIp), 14 + 20 + 19), 14 + 20 + 32,
         Join({kEthernetIp, ipHead, {"IP Header : truncated"}})},
        {"ProtocolNamedWithTrailingSpace", IpFrame(Ip(2), igmp), 0,
         Join({kEthernetIp,
               ipHead,
               {"   Protocol: IGMP (Internet Group Management)  0x02 / 2", "   Length: 28"}})},
        {"ProtocolGre", IpFrame(Ip(47), igmp), 0,
         Join({kEthernetIp,
               ipHead,
               {"   Protocol: GRE (General Routing Encapsulation)  0x2f / 47", "   Length: 28"}})},
        {"ProtocolNamedWithoutTrailingSpace", IpFrame(Ip(54), igmp), 0,
         Join({kEthernetIp,
               ipHead,
               {"   Protocol: NHRP (NBMA Next Hop Resolution Protocol) 0x36 / 54",
                "   Length: 28"}})},
        {"ProtocolUnnamed99", IpFrame(Ip(99), igmp), 0,
         Join({kEthernetIp, ipHead, {"   Protocol: 0x63 / 99", "   Length: 28"}})},
        {"ProtocolUnnamed132", IpFrame(Ip(132), igmp), 0,
         Join({kEthernetIp, ipHead, {"   Protocol: 0x84 / 132", "   Length: 28"}})},
        {"ProtocolUnnamed200", IpFrame(Ip(200), igmp), 0,
         Join({kEthernetIp, ipHead, {"   Protocol: 0xc8 / 200", "   Length: 28"}})},
        {"IpBytesMissingOnTheWire", IpFrame(Ip(200), igmp), 14 + 22, // total 28, length 22
         Join({kEthernetIp,
               {"IP header: truncated-ip - 6 bytes missing! "},
               ipHead,
               {"   Protocol: 0xc8 / 200", "   Length: 28"}})},
    };
}

class DetailListingTest : public testing::TestWithParam<DetailCase> {};

TEST_P(DetailListingTest, LinesBeforeTheDump) {
    const DetailCase& c = GetParam();
    DetailLines lines = ListFrame(
        c.frame, c.wireLength != 0 ? c.wireLength : static_cast<std::uint32_t>(c.frame.size()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Packet Time: 00:00:00.000000  Len: " + std::to_string(c.frame.size()));
    Lines body = BeforeDump(lines);
    body.erase(body.begin());
    EXPECT_EQ(body, c.expected);
    // The dump follows every listing whose Ethernet header is complete.
    std::size_t dumpLines = c.frame.size() < 14 ? 0 : 1 + (c.frame.size() + 7) / 8;
    EXPECT_EQ(DumpOf(lines).size(), dumpLines);
}

INSTANTIATE_TEST_SUITE_P(Frames, DetailListingTest, testing::ValuesIn(DetailCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One DetailLines reused for every listing, as quillet-cli does: each
// listing, after longer and shorter ones, is exactly what a fresh one holds.
TEST(DetailListing, AReusedListingHoldsOnlyItsOwnLines) {
    const std::vector<DetailCase> cases = DetailCases();
    DetailLines reused;
    auto listInto = [&](const DetailCase& c) {
        CaptureRecordHeader header;
        header.capturedLength = static_cast<std::uint32_t>(c.frame.size());
        header.wireLength =
            c.wireLength != 0 ? c.wireLength : static_cast<std::uint32_t>(c.frame.size());
        reused.Clear();
        FormatPacketDetails(header, ByteView(c.frame.data(), c.frame.size()), reused, 0);
        const DetailLines fresh = ListFrame(c.frame, header.wireLength);
        EXPECT_EQ(reused.Lines(), fresh.Lines()) << c.name;
        EXPECT_EQ(reused.size(), fresh.size()) << c.name;
    };
    for (const DetailCase& c : cases)
        listInto(c);
    for (auto c = cases.rbegin(); c != cases.rend(); ++c)
        listInto(*c);
}

TEST(DetailLines, FormattedLinesOfAnyLength) {
    DetailLines lines;
    const std::string longText(1000, 'x');
    lines.AppendFormat("   Long: %s.", longText.c_str());
    lines.AppendFormat("   Id: %d (Hex:%04x)", 4660, 4660);
    lines.AppendJoined("   ", std::string_view("a"), " > ", std::string("b"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "   Long: " + longText + ".");
    EXPECT_EQ(lines[1], "   Id: 4660 (Hex:1234)");
    EXPECT_EQ(lines[2], "   a > b");
    lines.Clear();
    EXPECT_TRUE(lines.empty());
    lines.AppendJoined("Ethernet:");
    EXPECT_EQ(lines.Lines(), Lines{"Ethernet:"});
}

TEST(DetailListing, HeaderLineShowsLocalTimeAndCapturedLength) {
    Bytes frame = Repeat(0, 60);
    CaptureRecordHeader header;
    header.seconds = 3 * 86400 + 13 * 3600 + 3 * 60 + 27; // 13:03:27 UTC
    header.microseconds = 4512;
    header.capturedLength = 60;
    header.wireLength = 60;
    DetailLines lines;
    FormatPacketDetails(header, ByteView(frame.data(), frame.size()), lines, 3600);
    EXPECT_EQ(lines[0], "Packet Time: 14:03:27.004512  Len: 60");
}

TEST(DetailListing, FromStoredRecordUsesItsHeaderLength) {
    Bytes frame = Repeat(0, 20);
    Bytes record(20 + frame.size());
    CaptureRecordHeader header;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = header.capturedLength;
    StoreCaptureRecordHeader(record.data(), header);
    DetailLines lines;
    FormatPacketDetails(ByteView(record.data(), record.size()), lines);
    ASSERT_EQ(lines.size(), 1u + 3 + 1 + 3);
    EXPECT_TRUE(lines[0].ends_with("  Len: 20"));
    EXPECT_EQ(lines[3], "   Type: 0000 (0x0000)");
}

TEST(DetailListing, RecordShorterThanItsHeader) {
    Bytes record(12, 0);
    DetailLines lines;
    FormatPacketDetails(ByteView(record.data(), record.size()), lines);
    EXPECT_EQ(lines.Lines(), Lines{"Packet record truncated"});

    // A header length that points past the record.
    Bytes lying(20, 0);
    CaptureRecordHeader header;
    header.capturedLength = 100;
    header.headerLength = 64;
    StoreCaptureRecordHeader(lying.data(), header);
    DetailLines more;
    FormatPacketDetails(ByteView(lying.data(), lying.size()), more);
    EXPECT_EQ(more.Lines(), Lines{"Packet record truncated"});
}

TEST(DetailListing, CapturedLengthBeyondTheBytesHeld) {
    // The record claims 200 captured bytes and holds 20: only the 20 are listed.
    Bytes frame = Repeat(0, 20);
    CaptureRecordHeader header;
    header.capturedLength = 200;
    header.wireLength = 200;
    DetailLines lines;
    FormatPacketDetails(header, ByteView(frame.data(), frame.size()), lines, 0);
    EXPECT_EQ(lines[0], "Packet Time: 00:00:00.000000  Len: 20");
    EXPECT_EQ(DumpOf(lines).size(), 1u + 3);
}

} // namespace
} // namespace quillet::test
