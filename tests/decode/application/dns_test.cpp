// DNS, mDNS and LLMNR messages: the Info line, the detail section, and what a
// cut message, a lying count or length and a compression loop give.

#include "app/decode/application/dns.h"
#include "tests/decode/application/message_bytes.h"

#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const Bytes kQuestion = Cat({Name({"example", "org"}), Be16(1), Be16(1)});
// id 0x1a2b, RD, one question for example.org A.
const Bytes kQuery =
    Cat({Be16(0x1a2b), Be16(0x0100), Be16(1), Be16(0), Be16(0), Be16(0), kQuestion});
// The answer: www.example.org is a CNAME of example.org (by pointer), which is 93.184.216.34.
const Bytes kResponse =
    Cat({Be16(0x1a2b), Be16(0x8180), Be16(1), Be16(2), Be16(0), Be16(1),
         Name({"www", "example", "org"}), Be16(1), Be16(1),
         // answer 1 at 33: name by pointer to 12, CNAME, data points to 16
         Be16(0xc00c), Be16(5), Be16(1), Be32(300), Be16(2), Be16(0xc010),
         // answer 2 at 47: example.org (pointer to 16), A
         Be16(0xc010), Be16(1), Be16(1), Be32(300), Be16(4), Bytes{93, 184, 216, 34},
         // additional: OPT, 1232-byte payload, DO
         Bytes{0}, Be16(41), Be16(1232), Be32(0x00008000), Be16(0)});

TEST(Dns, QueryGivesItsNameAndTypeInInfoAndDetails) {
    AppPayload app = Udp(40000, 53, kQuery);
    EXPECT_EQ(RecogniseApplication(app), AppProtocol::Dns);
    EXPECT_EQ(Info(app), "DNS query A example.org");
    EXPECT_THAT(Details(app),
                ElementsAre("DNS Message:", "   Id: 0x1a2b", "   Flags: 0x0100 (query, RD)",
                            "   Opcode: 0 (Query)", "   Rcode: 0 (NoError)",
                            "   Questions: 1   Answers: 0   Authority: 0   Additional: 0",
                            "   Query: example.org A (1) IN"));
}

TEST(Dns, ResponseFollowsCompressionInEveryRecord) {
    AppPayload app = Udp(53, 40000, kResponse);
    EXPECT_EQ(Info(app), "DNS response A www.example.org");
    EXPECT_THAT(Details(app),
                ElementsAre("DNS Message:", "   Id: 0x1a2b", "   Flags: 0x8180 (response, RD, RA)",
                            "   Opcode: 0 (Query)", "   Rcode: 0 (NoError)",
                            "   Questions: 1   Answers: 2   Authority: 0   Additional: 1",
                            "   Query: www.example.org A (1) IN",
                            "   Answer: www.example.org CNAME (5) IN ttl 300 example.org",
                            "   Answer: example.org A (1) IN ttl 300 93.184.216.34",
                            "   Additional: <root> OPT (41) udp payload 1232 version 0 DO"));
}

TEST(Dns, FlavoursOpcodesAndRcodesInInfo) {
    Bytes nx = kResponse;
    nx[3] = 0x83; // NXDomain
    Bytes update = kQuery;
    update[2] = 0x28; // opcode 5
    Bytes mdns = Cat({Be16(0), Be16(0), Be16(1), Be16(0), Be16(0), Be16(0),
                      Name({"_ipp", "_tcp", "local"}), Be16(12), Be16(0x8001)});
    // An announcement: no question, a PTR answer with the cache-flush bit.
    Bytes announcement = Cat({Be16(0), Be16(0x8400), Be16(0), Be16(1), Be16(0), Be16(0),
                              Name({"_ipp", "_tcp", "local"}), Be16(12), Be16(0x8001), Be32(120),
                              Be16(2), Be16(0xc00c)});
    Bytes cutAnnouncement = Prefix(announcement, 20);
    // Over TCP a DNS message follows its two-byte length.
    Bytes overTcp = Cat({Be16(static_cast<std::uint16_t>(kQuery.size())), kQuery});
    struct Case {
        AppPayload app;
        std::string info;
    } cases[] = {
        {Udp(53, 40000, nx), "DNS response A www.example.org NXDomain"},
        {Udp(40000, 53, update), "DNS update A example.org"},
        {Udp(5353, 5353, mdns), "mDNS query PTR _ipp._tcp.local"},
        {Udp(5353, 5353, announcement), "mDNS response PTR _ipp._tcp.local"},
        {Udp(5353, 5353, cutAnnouncement), "mDNS response [truncated]"},
        {Udp(40000, 5355, kQuery), "LLMNR query A example.org"},
        {Tcp(40000, 53, overTcp), "DNS query A example.org"},
        {Tcp(40000, 5355, overTcp), "LLMNR query A example.org"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Info(c.app), c.info);
    EXPECT_THAT(
        Details(Udp(5353, 5353, mdns)),
        ::testing::Contains("   Query: _ipp._tcp.local PTR (12) IN (unicast response asked)"));
    EXPECT_THAT(Details(Tcp(40000, 53, overTcp))[1], "   Length: 29");
}

// The Info line's opcode names are the detail names in lower case, for every
// opcode the four bits can hold.
TEST(Dns, InfoOpcodeNamesAreTheDetailNamesInLowerCase) {
    for (std::uint8_t opcode = 0; opcode < 16; ++opcode) {
        std::string lower(DnsOpcodeName(opcode));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(DnsOpcodeInfoName(opcode), lower) << int{opcode};
    }
}

// Each cut offset of the response and what the section then ends with.
TEST(Dns, CutMessageSaysWhereAndKeepsWhatWasRead) {
    struct Case {
        std::size_t length;
        std::string info;
        std::string lastLine;
    } cases[] = {
        {11, "DNS [truncated]", "DNS Message : truncated DNS"},
        {12, "DNS response [truncated]", "   Truncated: the message is cut at byte 12"},
        {20, "DNS response [truncated]", "   Truncated: the message is cut at byte 12"},
        {30, "DNS response [truncated]", "   Truncated: the message is cut at byte 29"},
        {33, "DNS response A www.example.org", "   Truncated: the message is cut at byte 33"},
        {34, "DNS response A www.example.org", "   Truncated: the message is cut at byte 33"},
        {40, "DNS response A www.example.org", "   Truncated: the message is cut at byte 35"},
        {46, "DNS response A www.example.org", "   Truncated: the message is cut at byte 45"},
        {60, "DNS response A www.example.org", "   Truncated: the message is cut at byte 59"},
        {62, "DNS response A www.example.org", "   Truncated: the message is cut at byte 59"},
        {63, "DNS response A www.example.org", "   Truncated: the message is cut at byte 63"},
    };
    for (const Case& c : cases) {
        Bytes cut = Prefix(kResponse, c.length);
        AppPayload app = Udp(53, 40000, cut);
        EXPECT_EQ(Info(app), c.info) << c.length;
        EXPECT_EQ(Details(app).back(), c.lastLine) << c.length;
    }
}

TEST(Dns, LyingCountsAndLengthsStopAtTheBytes) {
    Bytes manyQuestions = kQuery;
    manyQuestions[5] = 5;
    Bytes manyAnswers = kResponse;
    manyAnswers[6] = 0xff;
    manyAnswers[7] = 0xff;
    Bytes longData = kResponse;
    longData[57] = 0x40; // answer 2's data length: 0x4004
    struct Case {
        Bytes message;
        std::string lastLine;
    } cases[] = {
        {manyQuestions, "   Truncated: the message is cut at byte 29"},
        {manyAnswers, "   Truncated: the message is cut at byte 74"},
        {longData, "   Truncated: the message is cut at byte 59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Details(Udp(53, 40000, c.message)).back(), c.lastLine);
}

TEST(Dns, CompressionLoopsAndBadLabelsEndTheWalk) {
    Bytes header = Cat({Be16(1), Be16(0x0100), Be16(1), Be16(0), Be16(0), Be16(0)});
    struct Case {
        const char* what;
        Bytes name;
        std::string lastLine;
    } cases[] = {
        {"pointer to itself", Be16(0xc00c),
         "   Malformed: a name's compression pointer does not point back (byte 12)"},
        {"pointer forward", Cat({Be16(0xc00e), Name({"a"})}),
         "   Malformed: a name's compression pointer does not point back (byte 12)"},
        {"label, then back to it", Cat({Name({"a"}, {}), Be16(0xc00c)}),
         "   Malformed: a name is longer than 255 bytes (byte 12)"},
        {"extended label type", Bytes{0x41, 0},
         "   Malformed: a name has a label of unknown type (byte 12)"},
    };
    for (const Case& c : cases) {
        Bytes message = Cat({header, c.name, Be16(1), Be16(1)});
        AppPayload app = Udp(40000, 53, message);
        EXPECT_EQ(Info(app), "DNS query [malformed]") << c.what;
        EXPECT_EQ(Details(app).back(), c.lastLine) << c.what;
    }
}

TEST(Dns, NamesAreEscapedAndBoundedAt255WireBytes) {
    DnsName name;
    std::size_t next = 0;
    Bytes odd = Name({std::string_view("a.b\\", 4), std::string_view("\x01 z", 3)});
    ASSERT_EQ(ReadDnsName(ByteView(odd.data(), odd.size()), 0, name, next),
              DnsNameStatus::Complete);
    EXPECT_EQ(name.View(), "a\\.b\\\\.\\x01\\x20z");
    EXPECT_EQ(next, odd.size());

    // Three 63-byte labels and one of 61 or 62: 255 or 256 wire bytes with the root.
    std::string label(63, 'x');
    for (std::size_t last : {61u, 62u}) {
        Bytes wire = Name({label, label, label, std::string(last, 'y')});
        DnsNameStatus status = ReadDnsName(ByteView(wire.data(), wire.size()), 0, name, next);
        EXPECT_EQ(status, wire.size() <= 255 ? DnsNameStatus::Complete : DnsNameStatus::TooLong)
            << wire.size();
    }
    // Worst case escaping: 255 wire bytes of unprintable labels fit the text buffer.
    Bytes worst;
    for (int i = 0; i < 4; ++i) {
        worst.push_back(i < 3 ? 63 : 61);
        worst.insert(worst.end(), i < 3 ? 63 : 61, 0x01);
    }
    worst.push_back(0);
    ASSERT_EQ(worst.size(), 255u);
    ASSERT_EQ(ReadDnsName(ByteView(worst.data(), worst.size()), 0, name, next),
              DnsNameStatus::Complete);
    EXPECT_EQ(name.length, 250u * 4 + 3);
}

TEST(Dns, RecordDataTexts) {
    Bytes header = Cat({Be16(7), Be16(0x8400), Be16(0), Be16(1), Be16(0), Be16(0)});
    auto answer = [&header](std::uint16_t type, const Bytes& data) {
        return Cat({header, Name({"h"}), Be16(type), Be16(1), Be32(60),
                    Be16(static_cast<std::uint16_t>(data.size())), data});
    };
    struct Case {
        Bytes message;
        std::string line;
    } cases[] = {
        {answer(28, Cat({Be16(0x2001), Be16(0xdb8), Repeat(0, 11), Bytes{1}})),
         "   Answer: h AAAA (28) IN ttl 60 2001:db8::1"},
        {answer(15, Cat({Be16(10), Name({"mx", "h"})})), "   Answer: h MX (15) IN ttl 60 10 mx.h"},
        {answer(33, Cat({Be16(1), Be16(2), Be16(443), Name({"t"})})),
         "   Answer: h SRV (33) IN ttl 60 priority 1 weight 2 port 443 t"},
        {answer(16, Cat({Bytes{2}, Text("hi"), Bytes{1}, Bytes{0x7f}})),
         "   Answer: h TXT (16) IN ttl 60 \"hi\" \"\\x7f\""},
        {answer(16, Bytes{5, 'a'}), "   Answer: h TXT (16) IN ttl 60 [bad string]"},
        {answer(1, Bytes{1, 2}), "   Answer: h A (1) IN ttl 60 2 bytes"},
        {answer(5, Bytes{0xc0, 0xff}), "   Answer: h CNAME (5) IN ttl 60 [bad name]"},
        {answer(65280, Bytes{1}), "   Answer: h TYPE65280 (65280) IN ttl 60 1 byte"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Details(Udp(53, 1000, c.message)).back(), c.line);
}

} // namespace
} // namespace quillet::test
