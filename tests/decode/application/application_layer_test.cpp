// Which protocol a payload is taken for, and that no cut of any message
// reads past its bytes or loses its section's title.

#include "app/decode/application/application_layer.h"
#include "tests/decode/application/message_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

TEST(ApplicationLayer, RecognisedByPortAndContent) {
    Bytes dnsQuery = Cat(
        {Be16(1), Be16(0x0100), Be16(1), Be16(0), Be16(0), Be16(0), Name({"a"}), Be16(1), Be16(1)});
    Bytes tls = {22, 3, 1, 0, 4, 1, 0, 0, 0};
    Bytes http = Text("GET / HTTP/1.1\r\n\r\n");
    Bytes ntp = Cat({Bytes{0x23}, Repeat(0, 47)});
    Bytes quic = Cat({Bytes{0xc0}, Be32(1), Bytes{0, 0, 0, 0}});
    Bytes other = Text("hello");
    struct Case {
        AppPayload app;
        AppProtocol protocol;
    } cases[] = {
        {Udp(40000, 53, dnsQuery), AppProtocol::Dns},
        {Udp(53, 40000, dnsQuery), AppProtocol::Dns},
        {Tcp(40000, 53, dnsQuery), AppProtocol::Dns},
        {Udp(5353, 5353, dnsQuery), AppProtocol::Dns},
        {Tcp(5353, 5353, dnsQuery), AppProtocol::None}, // mDNS has no TCP
        {Udp(68, 67, other), AppProtocol::Dhcp},
        {Udp(67, 40000, other), AppProtocol::None}, // DHCP runs between its two ports
        {Udp(123, 123, ntp), AppProtocol::Ntp},
        {Tcp(40000, 7000, tls), AppProtocol::Tls},
        {Tcp(40000, 7000, http), AppProtocol::Http},
        {Tcp(40000, 80, other), AppProtocol::Http},
        {Tcp(40000, 443, other), AppProtocol::Tls},
        {Udp(40000, 443, other), AppProtocol::Quic},
        {Udp(40000, 7000, quic), AppProtocol::Quic},
        {Udp(40000, 7000, other), AppProtocol::None},
        {Tcp(40000, 7000, other), AppProtocol::None},
        {Tcp(40000, 443, {}), AppProtocol::None}, // a pure acknowledgement
        {Udp(40000, 53, {}), AppProtocol::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecogniseApplication(c.app), c.protocol)
            << c.app.srcPort << " > " << c.app.dstPort;
        std::string info = "kept ";
        EXPECT_EQ(AppendApplicationInfo(c.app, info), c.protocol);
        // The Info line is appended to what the caller holds.
        EXPECT_EQ(info.rfind("kept ", 0), 0u);
        EXPECT_EQ(info.size() > 5, c.protocol != AppProtocol::None) << info;
    }
}

// The structured parse that callers read fields from (structured output):
// which member is set, and which bytes it was read from.
TEST(ApplicationLayer, ParseSaysWhichMemberHoldsTheFields) {
    Bytes dns = Cat({Be16(7), Be16(0x0100), Be16(1), Be16(0), Be16(0), Be16(0), Name({"q"}),
                     Be16(28), Be16(1)});
    Bytes dnsTcp = Cat({Be16(static_cast<std::uint16_t>(dns.size())), dns});
    Bytes middle = Repeat(0x42, 30);
    Bytes get = Text("GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
    AppMessage m;

    ParseApplication(Tcp(40000, 53, dnsTcp), m);
    EXPECT_EQ(m.protocol, AppProtocol::Dns);
    ASSERT_TRUE(m.parsed);
    EXPECT_EQ(m.dnsLengthPrefix, static_cast<int>(dns.size()));
    EXPECT_EQ(m.message.data(), dnsTcp.data() + 2);
    EXPECT_EQ(m.message.size(), dns.size());
    EXPECT_EQ(m.dns.questionName.View(), "q");
    EXPECT_EQ(m.dns.questionType, 28);

    ParseApplication(Tcp(443, 40000, middle), m);
    EXPECT_EQ(m.protocol, AppProtocol::Tls);
    EXPECT_TRUE(m.continuation);
    EXPECT_FALSE(m.parsed);

    ParseApplication(Tcp(40000, 8123, get), m);
    EXPECT_EQ(m.protocol, AppProtocol::Http);
    ASSERT_TRUE(m.parsed);
    EXPECT_EQ(std::string_view(m.http.method, m.http.methodLength), "GET");
    EXPECT_EQ(std::string_view(m.http.target, m.http.targetLength), "/x");
    EXPECT_EQ(std::string_view(m.http.host, m.http.hostLength), "h");

    // Too short for DNS's header: recognised, nothing parsed.
    Bytes shortDns = Prefix(dns, 5);
    ParseApplication(Udp(40000, 53, shortDns), m);
    EXPECT_EQ(m.protocol, AppProtocol::Dns);
    EXPECT_FALSE(m.parsed);
}

// Every prefix of a message of each protocol: a section with its title in
// column 0 and field lines indented, every line printable, and an Info line.
// Under AddressSanitizer this also shows that no prefix is read past its end.
TEST(ApplicationLayer, EveryPrefixOfEveryMessageKeepsItsShape) {
    Bytes dns = Cat({Be16(1), Be16(0x8180), Be16(1), Be16(1), Be16(0), Be16(0),
                     Name({"www", "example", "org"}), Be16(1), Be16(1), Be16(0xc00c), Be16(1),
                     Be16(1), Be32(60), Be16(4), Bytes{1, 2, 3, 4}});
    Bytes dnsTcp = Cat({Be16(static_cast<std::uint16_t>(dns.size())), dns});
    Bytes dhcp = Cat({Bytes{1, 1, 6, 0}, Repeat(0, 24), Bytes{0, 1, 2, 3, 4, 5}, Repeat(0, 202),
                      Bytes{99, 130, 83, 99}, Bytes{53, 1, 3, 50, 4, 10, 0, 0, 9, 255}});
    Bytes tls = Cat({Bytes{22, 3, 1, 0, 58, 1, 0, 0, 54, 3, 3}, Repeat(7, 32),
                     Bytes{0, 0, 2, 0x13, 1, 1, 0, 0, 11},
                     Bytes{0, 0, 0, 7, 0, 5, 0, 0, 2, 'a', 'b'}, Bytes{21, 3, 3, 0, 2, 2, 40}});
    Bytes http = Text("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n");
    Bytes quic = Cat({Bytes{0xc0}, Be32(1), Bytes{4, 1, 2, 3, 4, 0, 0, 0x40, 5}, Repeat(9, 5)});
    Bytes ntp = Cat({Bytes{0x24, 2, 6, 0xec}, Repeat(1, 44)});
    struct Case {
        AppPayload app;
        std::vector<std::string> titles;
    } cases[] = {
        {Udp(53, 1, dns), {"DNS Message:", "DNS Message : truncated DNS"}},
        {Tcp(53, 1, dnsTcp), {"DNS Message:", "DNS Message : truncated DNS"}},
        {Udp(67, 68, dhcp), {"DHCP Message:", "DHCP Message : truncated DHCP"}},
        {Tcp(1, 443, tls), {"TLS Record:", "TLS Continuation:"}},
        {Tcp(80, 1, http), {"HTTP Response:", "HTTP Continuation:"}},
        {Udp(1, 443, quic), {"QUIC Long Header:"}},
        {Udp(123, 1, ntp), {"NTP Message:"}},
    };
    for (const Case& c : cases) {
        const std::uint8_t* bytes = c.app.payload.data();
        for (std::size_t length = 1; length <= c.app.payload.size(); ++length) {
            // A copy of exactly `length` bytes, so that a read past it is one past an allocation.
            Bytes cut(bytes, bytes + length);
            AppPayload app = c.app;
            app.payload = ByteView(cut.data(), cut.size());
            std::string info = Info(app);
            std::vector<std::string> lines = Details(app);
            ASSERT_FALSE(lines.empty()) << length;
            EXPECT_THAT(c.titles, ::testing::Contains(lines[0])) << length;
            EXPECT_FALSE(info.empty()) << length;
            for (const std::string& line : lines) {
                for (char ch : line)
                    EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << length << ": " << line;
                EXPECT_TRUE(line.starts_with("   ") || line.back() == ':' ||
                            line.find(" : truncated ") != std::string::npos)
                    << length << ": " << line;
            }
        }
    }
}

} // namespace
} // namespace quillet::test
