// ICMP, TCP and UDP detail lines, checksum verification included.

#include "app/decode/final_destination.h"
#include "app/decode/internet_checksum.h"
#include "tests/decode/frame_builder.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using Lines = std::vector<std::string>;

const Ip4 kSource{{192, 168, 0, 5}};
const Ip4 kDestination{{10, 0, 0, 1}};

std::string Hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

std::uint16_t FieldAt(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// The lines from the first one equal to `title` up to the dump.
Lines From(const DetailLines& lines, const std::string& title) {
    Lines body = BeforeDump(lines);
    auto start = std::find(body.begin(), body.end(), title);
    return {start, body.end()};
}

Bytes TcpSegment(const TcpFields& f, const Bytes& data, Ip4 destination = kDestination) {
    Bytes t = TcpHeader(f, data);
    SetTransportChecksum(t, kSource, destination, 6);
    return t;
}

Bytes Frame(const Ipv4Fields& ip, const Bytes& segment) {
    return Ethernet(kBroadcast, kMacA, 0x0800, Ipv4(ip, segment));
}

std::string Correct(const Bytes& segment, std::size_t at) {
    return "   Checksum: 0x" + Hex(FieldAt(segment, at)) + " (correct)";
}
std::string Incorrect(unsigned shown) {
    return "   Checksum: 0x" + Hex(shown) + " (incorrect)";
}

struct TransportCase {
    const char* name;
    Bytes frame;
    std::uint32_t wireLength; // 0: the frame's size
    const char* title;        // first line compared
    Lines expected;
};

std::vector<TransportCase> TransportCases() {
    Bytes synAck = TcpSegment(TcpFields().Seq(1234567).Ack(89).Flags(0x12), Bytes{'h', 'i', '!'});
    Bytes pureAck = TcpSegment(TcpFields().Seq(1000).Ack(2000).Flags(0x10), {});
    Bytes allFlags = TcpSegment(TcpFields().Seq(7).Ack(8).Flags(0xff).Urgent(3), {});
    Bytes noFlags = TcpSegment(TcpFields().Seq(5).Ack(6), {});
    Bytes damaged = TcpSegment(TcpFields().Seq(1).Flags(0x18), Bytes{'a', 'b', 'c', 'd'});
    damaged[21] ^= 0x01;
    Bytes tcpData = TcpSegment(TcpFields().Flags(0x18), Repeat('x', 40));

    Bytes udp = UdpHeader(5353, 53, Repeat('q', 4));
    SetTransportChecksum(udp, kSource, kDestination, 17);
    Bytes udpNoSum = UdpHeader(5353, 53, Repeat('q', 4));
    Bytes udpBadSum = udp;
    udpBadSum[9] ^= 0x20;
    Bytes udpShortLength = UdpHeader(1, 2, Repeat(0, 4));
    udpShortLength[5] = 4;

    // A loose source route (after a no-operation byte) whose last hop is 10.0.0.9:
    // the checksum is computed for 10.0.0.9, not for the destination field.
    const Bytes route = {1, 131, 7, 4, 10, 0, 0, 9};
    Bytes routedTcp = TcpSegment(TcpFields().Flags(0x02), {}, {{10, 0, 0, 9}});
    Bytes routedUdp = UdpHeader(7, 9, Repeat(1, 3));
    SetTransportChecksum(routedUdp, kSource, {{10, 0, 0, 9}}, 17);

    // A first fragment (MF set, offset 0) holding 16 of a segment's data bytes:
    // the checksum covers this fragment's bytes and payload length only.
    Bytes firstFragment = TcpSegment(TcpFields().Flags(0x18), Repeat('f', 16));

    const Lines tcpPorts = {"TCP Header:", "   Ports: 1032 > 80"};
    return {
        {"IcmpEchoRequest",
         Frame(Ip(1), IcmpHeader(8, 0, 1, 1)),
         0,
         "ICMP Header:",
         {"ICMP Header:", "   Type: 8 (Echo Request) ", "   Code: 0", "   Checksum: f7fd",
          "   Id: 1 (Hex:0001)", "   Seq: 1 (Hex:0001)"}},
        {"IcmpUnnamedType",
         Frame(Ip(1), IcmpHeader(13, 0, 0x1234, 300)),
         0,
         "ICMP Header:",
         {"ICMP Header:", "   Type: 13", "   Code: 0",
          "   Checksum: " + Hex(0xffff - 0x0d00 - 0x1234 - 300), "   Id: 4660 (Hex:1234)",
          "   Seq: 300 (Hex:012c)"}},
        {"IcmpPayloadTooShort",
         Frame(Ip(1).TotalLength(24), IcmpHeader(0, 0, 0, 0)),
         0,
         "   Protocol: ICMP (0x001 / 1)",
         {"   Protocol: ICMP (0x001 / 1)", "   Length: 24", "ICMP Header : truncated ICMP"}},
        {"IcmpHeaderCut",
         Prefix(Frame(Ip(1), IcmpHeader(0, 0, 0, 0)), 14 + 20 + 7),
         42,
         "   Length: 28",
         {"   Length: 28", "ICMP Header : truncated ICMP"}},
        {"TcpSynAck",
         Frame(Ip(6), synAck),
         0,
         "   Protocol: TCP (0x006 / 6)",
         {"   Protocol: TCP (0x006 / 6)", "   Length: 43", "TCP Header:", "   Ports: 1032 > 80",
          "   Flags: 0x0012 (SYN,ACK) ", "   Seq: 1234567   Ack: 89", Correct(synAck, 16)}},
        {"TcpPureAck",
         Frame(Ip(6), pureAck),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Flags: 0x0010 (ACK) ",
          "   Seq: 1000   Ack: 2000", Correct(pureAck, 16)}},
        {"TcpAllFlags",
         Frame(Ip(6), allFlags),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80",
          "   Flags: 0x00ff (FIN,SYN,RST,PSH,ACK,URG,ECNECHO,DWR) ", "   Seq: 7   Ack: 8",
          "   Urg : 3", Correct(allFlags, 16)}},
        {"TcpNoFlags",
         Frame(Ip(6), noFlags),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Seq: 5", Correct(noFlags, 16)}},
        {"TcpIncorrectChecksum",
         Frame(Ip(6), damaged),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Flags: 0x0018 (PSH,ACK) ", "   Seq: 1   Ack: 0",
          Incorrect(FieldAt(damaged, 16))}},
        {"TcpDataCutBySnapshot",
         Prefix(Frame(Ip(6), tcpData), 14 + 20 + 30),
         94,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Flags: 0x0018 (PSH,ACK) ",
          "   Seq: 0   Ack: 0"}},
        {"TcpPortsCut",
         Prefix(Frame(Ip(6), noFlags), 14 + 20 + 3),
         54,
         "TCP Header:",
         {"TCP Header:", "   192.168.0.5 > 10.0.0.1: [tcp]"}},
        {"TcpHeaderCut",
         Prefix(Frame(Ip(6), noFlags), 14 + 20 + 19),
         54,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "TCP Packet : truncated"}},
        {"TcpLooseSourceRoute",
         Frame(Ip(6).Options(route), routedTcp),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Flags: 0x0002 (SYN) ", "   Seq: 0",
          Correct(routedTcp, 16)}},
        {"TcpFirstFragment",
         Frame(Ip(6).Fragment(0x2000), Prefix(firstFragment, 20 + 8)),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Flags: 0x0018 (PSH,ACK) ", "   Seq: 0   Ack: 0",
          Incorrect(FieldAt(firstFragment, 16))}},
        {"TcpReservedFragmentBitSkipsChecksum",
         Frame(Ip(6).Fragment(0x8000), noFlags),
         0,
         "TCP Header:",
         {"TCP Header:", "   Ports: 1032 > 80", "   Seq: 5"}},
        {"UdpCorrect",
         Frame(Ip(17), udp),
         0,
         "   Protocol: UDP (0x11 / 17)",
         {"   Protocol: UDP (0x11 / 17)", "   Length: 32", "UDP Header:", "   Ports: 5353 > 53 ",
          "   Length: 12", Correct(udp, 6)}},
        {"UdpIncorrect",
         Frame(Ip(17), udpBadSum),
         0,
         "UDP Header:",
         {"UDP Header:", "   Ports: 5353 > 53 ", "   Length: 12",
          Incorrect(FieldAt(udpBadSum, 6))}},
        {"UdpNoChecksum",
         Frame(Ip(17), udpNoSum),
         0,
         "UDP Header:",
         {"UDP Header:", "   Ports: 5353 > 53 ", "   Length: 12", "   Checksum: (no checksum)"}},
        {"UdpDataCutBySnapshot",
         Prefix(Frame(Ip(17), udp), 14 + 20 + 10),
         46,
         "UDP Header:",
         {"UDP Header:", "   Ports: 5353 > 53 ", "   Length: 12"}},
        {"UdpLengthFieldTooSmall",
         Frame(Ip(17), udpShortLength),
         0,
         "   Length: 32",
         {"   Length: 32", "UDP Header - truncated UDP length 4"}},
        {"UdpPayloadTooShort",
         Frame(Ip(17).TotalLength(27), udp),
         0,
         "   Length: 27",
         {"   Length: 27", "UDP Header : truncated UDP"}},
        {"UdpHeaderCut",
         Prefix(Frame(Ip(17), udp), 14 + 20 + 7),
         46,
         "   Length: 32",
         {"   Length: 32", "UDP Header : truncated UDP"}},
        {"UdpLooseSourceRoute",
         Frame(Ip(17).Options(route), routedUdp),
         0,
         "UDP Header:",
         {"UDP Header:", "   Ports: 7 > 9 ", "   Length: 11", Correct(routedUdp, 6)}},
    };
}

class TransportLinesTest : public testing::TestWithParam<TransportCase> {};

TEST_P(TransportLinesTest, Lines) {
    const TransportCase& c = GetParam();
    DetailLines lines = ListFrame(
        c.frame, c.wireLength != 0 ? c.wireLength : static_cast<std::uint32_t>(c.frame.size()));
    EXPECT_EQ(From(lines, c.title), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Segments, TransportLinesTest, testing::ValuesIn(TransportCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransportLines, IcmpTypeLineOfEveryType) {
    // Every named type ends its line with a blank; any other type has no name.
    const struct {
        std::uint8_t type;
        const char* line;
    } cases[] = {
        {0, "   Type: 0 (Echo Reply) "},
        {3, "   Type: 3 (Destination Unreachable) "},
        {4, "   Type: 4 (Source Quench) "},
        {5, "   Type: 5 (Redirect) "},
        {6, "   Type: 6 (Alternate Host Address) "},
        {8, "   Type: 8 (Echo Request) "},
        {9, "   Type: 9 (Router Advertisement) "},
        {10, "   Type: 10 (Router Solicitation) "},
        {11, "   Type: 11 (Time Exceeded) "},
        {12, "   Type: 12 (Parameter Problem) "},
        {30, "   Type: 30 (Trace Route) "},
        {37, "   Type: 37 (Domain Name Request) "},
        {38, "   Type: 38 (Domain Name Reply) "},
        {1, "   Type: 1"},
        {13, "   Type: 13"},
        {255, "   Type: 255"},
    };
    for (const auto& c : cases) {
        Lines icmp = From(ListFrame(Frame(Ip(1), IcmpHeader(c.type, 0, 0, 0))), "ICMP Header:");
        ASSERT_GE(icmp.size(), 2u) << int(c.type);
        EXPECT_EQ(icmp[1], c.line);
    }
}

Bytes FromHex(const char* hex) {
    Bytes b;
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    return b;
}

TEST(TransportLines, RealTcpSynFrame) {
    // 192.168.1.10:51514 > 93.184.216.34:443, SYN, DF set, checksum 0xeccc.
    Bytes frame = FromHex("001b213a4f5c000a959d68160800450000281c464000400626fdc0a8010a5db8d822c93a"
                          "01bb3b9aca07000000005002faf0eccc0000");
    EXPECT_EQ(From(ListFrame(frame), "TCP Header:"),
              (Lines{"TCP Header:", "   Ports: 51514 > 443", "   Flags: 0x0002 (SYN) ",
                     "   Seq: 1000000007", "   Checksum: 0xeccc (correct)"}));
    frame[14 + 20 + 7] ^= 0x80; // one bit of the sequence number
    EXPECT_EQ(From(ListFrame(frame), "TCP Header:").back(), "   Checksum: 0xeccc (incorrect)");
}

TEST(TransportLines, RealUdpDnsQuery) {
    // 192.168.1.10:53000 > 192.168.1.1:53, a query for example.com, checksum 0x31cf.
    Bytes frame = FromHex("001b213a4f5c000a959d68160800450000391c46400040119b12c0a8010ac0a80101cf08"
                          "0035002531cfabcd01000001000000000000076578616d706c6503636f6d0000010001");
    EXPECT_EQ(From(ListFrame(frame), "UDP Header:"),
              (Lines{"UDP Header:", "   Ports: 53000 > 53 ", "   Length: 37",
                     "   Checksum: 0x31cf (correct)"}));
}

// A header of type 0x0800 whose version nibble says 6 (header length nibble 5):
// the checksum is taken over the 40-byte version-6 pseudo-header, whose
// addresses overlap the transport header that starts at byte 20.
Bytes Version6Frame(std::uint8_t protocol, std::uint16_t v6PayloadLength, Bytes segment) {
    Bytes h(20, 0);
    h[0] = 0x65;
    std::size_t total = 20 + segment.size();
    h[2] = static_cast<std::uint8_t>(total >> 8);
    h[3] = static_cast<std::uint8_t>(total);
    h[4] = static_cast<std::uint8_t>(v6PayloadLength >> 8);
    h[5] = static_cast<std::uint8_t>(v6PayloadLength);
    h[9] = protocol;
    for (std::size_t i = 10; i < 20; ++i)
        h[i] = static_cast<std::uint8_t>(i * 7);
    return Ethernet(kBroadcast, kMacA, 0x0800, Cat({h, segment}));
}

// The reference checksum of the version-6 case over the network header at
// frame offset 14, for a segment of `length` bytes.
std::uint16_t Version6Reference(const Bytes& frame, std::uint8_t protocol, std::size_t length) {
    Bytes pseudo(frame.begin() + 14 + 8, frame.begin() + 14 + 40);
    for (int shift = 24; shift >= 0; shift -= 8)
        pseudo.push_back(static_cast<std::uint8_t>(length >> shift));
    pseudo.resize(pseudo.size() + 3, 0);
    pseudo.push_back(protocol);
    pseudo.insert(pseudo.end(), frame.begin() + 34,
                  frame.begin() + 34 + static_cast<std::ptrdiff_t>(length));
    return ReferenceChecksum(pseudo);
}

TEST(TransportLines, Version6ChecksumShowsTheComputedSumForTcp) {
    Bytes frame = Version6Frame(6, 12, TcpHeader(TcpFields().Flags(0x10), Repeat('z', 12)));
    // Length: payload length 12 + 40 - 20 = 32 bytes of segment.
    std::uint16_t computed = Version6Reference(frame, 6, 32);
    ASSERT_NE(computed, 0);
    EXPECT_EQ(From(ListFrame(frame), "TCP Header:").back(), Incorrect(computed));

    // Solve for the checksum field (which the pseudo-header's destination
    // also covers, so it counts twice): 2f = -sum modulo 0xffff.
    std::uint32_t sum = 0xffffu - computed; // the folded sum with the field as it is
    std::uint16_t old = FieldAt(frame, 34 + 16);
    std::uint32_t rest = (sum + 2u * (0xffffu - old)) % 0xffffu; // the sum without the field
    std::uint32_t field = ((0xffffu - rest) * 0x8000u) % 0xffffu;
    frame[34 + 16] = static_cast<std::uint8_t>(field >> 8);
    frame[34 + 17] = static_cast<std::uint8_t>(field);
    EXPECT_EQ(From(ListFrame(frame), "TCP Header:").back(), "   Checksum: 0x0 (correct)");
}

TEST(TransportLines, Version6ChecksumShowsTheFieldForUdp) {
    Bytes udp = UdpHeader(1000, 2000, Repeat('u', 24));
    udp[6] = 0xab;
    udp[7] = 0xcd;
    Bytes frame = Version6Frame(17, 12, udp);
    ASSERT_NE(Version6Reference(frame, 17, 32), 0);
    EXPECT_EQ(From(ListFrame(frame), "UDP Header:").back(), Incorrect(0xabcd));

    // A version-6 payload length of 0: no checksum line.
    Bytes unsized = Version6Frame(17, 0, udp);
    EXPECT_EQ(From(ListFrame(unsized), "UDP Header:").back(), "   Length: 32");
}

TEST(InternetChecksum, FoldsCarriesAndPadsAnOddByte) {
    struct Case {
        Bytes bytes;
        std::uint32_t initial;
        std::uint16_t expected;
    } cases[] = {
        {{}, 0, 0xffff},
        {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0, 0x220d}, // RFC 1071 example
        {{0xab}, 0, 0x54ff},                                           // 0xab00
        {{0xff, 0xff, 0x00, 0x01}, 0, 0xfffe},                         // carry folded back
        {{0x12, 0x34}, 0x0001ffff, static_cast<std::uint16_t>(~(0x1234 + 1) & 0xffff)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InternetChecksum(ByteView(c.bytes.data(), c.bytes.size()), c.initial),
                  c.expected);
}

TEST(FindFinalDestination, WalksTheOptions) {
    auto header = [](Bytes options) {
        return Ipv4(Ip(6).Destination({{10, 0, 0, 1}}).Options(std::move(options)), {});
    };
    struct Case {
        const char* name;
        Bytes header;
        std::size_t captured; // 0: all
        IPv4Address expected;
    } cases[] = {
        {"NoRoute", header({1, 1, 1, 0}), 0, {10, 0, 0, 1}},
        {"LooseRoute", header({1, 131, 7, 4, 10, 0, 0, 9}), 0, {10, 0, 0, 9}},
        {"StrictRouteTwoHops", header({137, 11, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0}), 0, {5, 6, 7, 8}},
        {"OtherOptionSkipped", header({7, 3, 4, 131, 7, 4, 9, 9, 9, 9, 0, 0}), 0, {9, 9, 9, 9}},
        {"ZeroLength", header({68, 0, 0, 0}), 0, {0, 0, 0, 0}},
        {"LengthByteCut", header({1, 1, 1, 131}), 24, {0, 0, 0, 0}},
        {"OptionCut", header({131, 7, 4, 10, 0, 0, 9, 1}), 26, {0, 0, 0, 0}},
        {"TypeByteCut", header({1, 1, 1, 1}), 22, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::size_t n = c.captured != 0 ? c.captured : c.header.size();
        // A copy of exactly the captured bytes, so that ASan sees any read past them.
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n]);
        std::copy_n(c.header.begin(), n, bytes.get());
        EXPECT_EQ(FindFinalDestination(ByteView(bytes.get(), n)), c.expected) << c.name;
    }
}

} // namespace
} // namespace quillet::test
