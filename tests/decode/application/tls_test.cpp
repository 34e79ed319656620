// TLS records in one TCP segment: the ClientHello's server name, records
// named in the Info line, and hellos that are cut or lie about lengths.

#include "app/decode/application/tls.h"
#include "tests/decode/application/message_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

Bytes Extension(std::uint16_t type, const Bytes& data) {
    return Cat({Be16(type), Be16(static_cast<std::uint16_t>(data.size())), data});
}
Bytes ServerName(std::string_view host) {
    Bytes entry = Cat({Bytes{0}, Be16(static_cast<std::uint16_t>(host.size())), Text(host)});
    return Extension(0, Cat({Be16(static_cast<std::uint16_t>(entry.size())), entry}));
}
Bytes Handshake(std::uint8_t type, const Bytes& body) {
    return Cat({Bytes{type}, Be24(static_cast<std::uint32_t>(body.size())), body});
}
Bytes Record(std::uint8_t type, std::uint16_t version, const Bytes& body) {
    return Cat({Bytes{type}, Be16(version), Be16(static_cast<std::uint16_t>(body.size())), body});
}
Bytes ClientHello(const Bytes& extensions) {
    Bytes body = Cat({Be16(0x0303), Repeat(0xaa, 32), Bytes{32}, Repeat(0xbb, 32), Be16(6),
                      Be16(0x1301), Be16(0x1302), Be16(0xc02f), Bytes{1, 0},
                      Be16(static_cast<std::uint16_t>(extensions.size())), extensions});
    return Record(22, 0x0301, Handshake(1, body));
}

// GREASE first, then the server name, supported versions and ALPN, as a
// client of today sends them.
const Bytes kExtensions =
    Cat({Extension(0x0a0a, {}), ServerName("example.org"),
         Extension(43, Cat({Bytes{6}, Be16(0x1a1a), Be16(0x0304), Be16(0x0303)})),
         Extension(16, Cat({Be16(3), Bytes{2}, Text("h2")}))});
const Bytes kClientHello = ClientHello(kExtensions);

TEST(Tls, ClientHelloNamesItsServer) {
    AppPayload app = Tcp(51000, 443, kClientHello);
    EXPECT_EQ(RecogniseApplication(app), AppProtocol::Tls);
    EXPECT_EQ(Info(app), "TLS ClientHello example.org");
    EXPECT_THAT(Details(app),
                ElementsAre("TLS Record:", "   Content type: 22 (Handshake)",
                            "   Version: TLS 1.0 (0x0301)", "   Length: 127",
                            "   Handshake: 1 (ClientHello)",
                            "   ClientHello version: TLS 1.2 (0x0303)",
                            "   Highest supported version: TLS 1.3 (0x0304)",
                            "   Session id: 32 bytes", "   Cipher suites: 3", "   Extensions: 4",
                            "   Server name: example.org", "   Application protocol: h2"));
}

TEST(Tls, SeveralRecordsInOneSegmentAreNamedInOrder) {
    Bytes serverHello = Cat({Be16(0x0303), Repeat(1, 32), Bytes{0}, Be16(0x1301), Bytes{0}, Be16(6),
                             Extension(43, Be16(0x0304))});
    Bytes flight =
        Cat({Record(22, 0x0303, Handshake(2, serverHello)), Record(20, 0x0303, Bytes{1}),
             Record(23, 0x0303, Repeat(0x5c, 40)), Record(23, 0x0303, Repeat(0x5d, 30))});
    // TLS 1.2: ServerHello, Certificate and ServerHelloDone in one record.
    Bytes twelve = Record(
        22, 0x0303,
        Cat({Handshake(2, Cat({Be16(0x0303), Repeat(1, 32), Bytes{0}, Be16(0xc02f), Bytes{0}})),
             Handshake(11, Repeat(0, 20)), Handshake(14, {})}));
    // After ChangeCipherSpec the Finished is encrypted: its first byte is no handshake type.
    Bytes finished = Cat({Record(20, 0x0303, Bytes{1}), Record(22, 0x0303, Repeat(0xe7, 40))});
    struct Case {
        Bytes segment;
        std::string info;
    } cases[] = {
        {flight, "TLS ServerHello, ChangeCipherSpec, Application Data"},
        {twelve, "TLS ServerHello, Certificate, ServerHelloDone"},
        {finished, "TLS ChangeCipherSpec, Encrypted Handshake"},
        {Record(21, 0x0303, Bytes{2, 40}), "TLS Alert fatal handshake_failure"},
        {Record(21, 0x0303, Repeat(9, 26)), "TLS Alert"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Info(Tcp(443, 51000, c.segment)), c.info);
    EXPECT_THAT(Details(Tcp(443, 51000, flight)),
                Contains("   Selected version: TLS 1.3 (0x0304)"));
    EXPECT_THAT(Details(Tcp(443, 51000, finished)), Contains("   Encrypted"));
}

// The hello cut at each offset that ends a field: the Info line never shows a
// server name that is not all there, and the section says where it stops.
TEST(Tls, CutHelloKeepsWhatIsWholeAndSaysTheRest) {
    const std::size_t sniEnd =
        5 + 4 + 2 + 32 + 1 + 32 + 2 + 6 + 2 + 2 + 4 + ServerName("example.org").size();
    for (std::size_t length = 6; length <= kClientHello.size(); ++length) {
        Bytes cut = Prefix(kClientHello, length);
        AppPayload app = Tcp(51000, 443, cut);
        std::string info = Info(app);
        std::vector<std::string> lines = Details(app);
        EXPECT_EQ(info, length >= sniEnd ? "TLS ClientHello example.org" : "TLS ClientHello")
            << length;
        if (length < kClientHello.size()) {
            EXPECT_EQ(lines.back(), "   Truncated: " + std::to_string(length - 5) +
                                        " of the record's 127 bytes are here")
                << length;
        }
        if (length >= 9 && length < kClientHello.size()) {
            EXPECT_THAT(lines,
                        Contains(::testing::StartsWith("   Truncated: the hello is cut at byte ")))
                << length;
        }
    }
}

TEST(Tls, LyingLengthsAreMalformedNotRead) {
    Bytes longExtension = kClientHello;
    // The server name extension's own length (after the GREASE one at 88..91).
    longExtension[94] = 0x7f;
    Bytes longList = ClientHello(Cat({Be16(0), Be16(5), Be16(3), Bytes{0, 0, 40}}));
    struct Case {
        const char* what;
        Bytes segment;
    } cases[] = {{"extension longer than the extensions", longExtension},
                 {"name longer than the extension", longList}};
    for (const Case& c : cases) {
        AppPayload app = Tcp(51000, 443, c.segment);
        EXPECT_EQ(Info(app), "TLS ClientHello") << c.what;
        std::vector<std::string> lines = Details(app);
        if (std::string(c.what).starts_with("extension")) {
            EXPECT_THAT(lines, Contains(::testing::StartsWith(
                                   "   Malformed: a length in the hello runs past it")))
                << c.what;
        }
    }
}

TEST(Tls, RecognisedByContentOnAnyPortAndByPortInTheMiddle) {
    EXPECT_EQ(Info(Tcp(51000, 9999, kClientHello)), "TLS ClientHello example.org");
    Bytes middle = Repeat(0x42, 100);
    EXPECT_EQ(Info(Tcp(443, 51000, middle)), "TLS continuation");
    EXPECT_THAT(Details(Tcp(443, 51000, middle)),
                ElementsAre("TLS Continuation:", "   Data: 100 bytes of a record begun earlier"));
    EXPECT_EQ(RecogniseApplication(Tcp(51000, 9999, middle)), AppProtocol::None);
    // Version 3.5 and content type 25 are no TLS.
    EXPECT_EQ(RecogniseApplication(Tcp(1, 9999, Record(22, 0x0305, Bytes{1}))), AppProtocol::None);
    EXPECT_EQ(RecogniseApplication(Tcp(1, 9999, Record(25, 0x0303, Bytes{1}))), AppProtocol::None);
}

} // namespace
} // namespace quillet::test
