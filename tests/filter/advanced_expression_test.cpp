#include "app/filter/advanced_expression.h"
#include "tests/filter/ascii_text.h"

#include <gtest/gtest.h>
#include <string>

namespace quillet::filter {
namespace {

using test::N;
using test::W;

struct TextCase {
    const char* expression;
    const char* text;
};

TEST(CompileAdvancedExpression, TranslatesWithTheBlanksOfTheFixedPieces) {
    const TextCase cases[] = {
        {"tcpport(src) == 80", "tcp src port 80"},
        {"udpport() != 53", "not udp port 53"},
        {R"(ipaddr("192.168.0.1"))", "ip host 192.168.0.1"},
        {R"(ipaddr(dest,"10.0.0.5"))", "ip dst host 10.0.0.5"},
        {R"(ipaddr(src,"10.0.0.5"))", "ip src host 10.0.0.5"},
        {"ipproto() == ICMP", "ip proto 1 "},
        {"proto() != ARP", "not ether proto 2054 "},
        {"proto() == IP", "ether proto 2048 "},
        {"proto() == 2048", "ether proto 2048"},
        {"proto() == 999999", "ether proto 999999"},
        {"pktsize() >= 100", "greater 100"},
        {"pktsize() <= 1000", "less 1000"},
        {"(tcpport() == 80 || udpport(dest) == 53) && pktsize() <= 1000",
         "(tcp port 80 or udp dst port 53) and less 1000"},
        {"tcpport(src) == 80 || ipproto() == ICMP", "tcp src port 80 or ip proto 1 "},
        {R"(!= ipaddr("10.0.0.1"))", "not ip host 10.0.0.1"},
        {R"(<> ipaddr("10.0.0.1"))", "not ip host 10.0.0.1"},
        {"((tcpport() == 80))", "(tcp port 80)"},
        {R"(ipaddr("1.2.3"))", "ip host 1.2.3"},
        {R"(ipaddr(""))", "ip host "},
        {"ipproto() == 17", "ip proto 17"},
        {"ipproto() == TCP", "ip proto 6 "},
        {"ipproto() != UDP", "not ip proto 17 "},
        // The last operator of a term decides, wherever it stands.
        {"tcpport() == 80 <>", "not tcp port 80"},
        {"tcpport() == 80 +", "tcp port 80"},
        // Up to three identifiers a term; the extra ones match no value name here.
        {"tcpport() == 80 a b", "tcp port 80"},
        {R"(ipaddr("1.2.3.4") && tcpport() == 80)", "ip host 1.2.3.4 and tcp port 80"},
        {R"((ipaddr("1.2.3.4")) || proto() == ARP)", "(ip host 1.2.3.4) or ether proto 2054 "},
        {"tcpport() == 80 && udpport() == 53 || pktsize() >= 5",
         "tcp port 80 and udp port 53 or greater 5"},
        {"tcpport() == 2147483647", "tcp port 2147483647"},
        {"tcpport() == 0000080", "tcp port 80"},
        // White space of every kind around and between the tokens.
        {" \t\r\n tcpport()\t==\n80 \v\f", "tcp port 80"},
        // Names and directions in capitals translate as validation accepts them.
        {"TCPPORT(src) == 80", "tcp src port 80"},
        {"tcpport(SRC) == 80", "tcp src port 80"},
        {"UdpPort(Dest) != 53", "not udp dst port 53"},
        {R"(IPADDR("1.2.3.4"))", "ip host 1.2.3.4"},
        {R"(IpAddr(dest,"1.2.3.4"))", "ip dst host 1.2.3.4"},
        {"IPPROTO() == UDP", "ip proto 17 "},
        {"PROTO() == ARP", "ether proto 2054 "},
        {"PKTSIZE() <= 5", "less 5"},
        // A protocol number 0 is protocol 0.
        {"ipproto() == 0", "ip proto 0"},
        {"ipproto() != 0", "not ip proto 0"},
    };
    for (const TextCase& c : cases) {
        const AdvancedOutcome outcome = CompileAdvancedExpression(W(c.expression));
        ASSERT_TRUE(outcome.Ok()) << c.expression << ": " << N(outcome.message);
        EXPECT_EQ(N(*outcome.text), c.text) << c.expression;
        EXPECT_TRUE(outcome.message.empty());
        EXPECT_FALSE(outcome.selection.has_value());
        EXPECT_TRUE(outcome.tokenized);
    }
}

constexpr int kNoSelection = -1;

struct FailureCase {
    const char* expression;
    int start; // kNoSelection: no selection
    int end;
};

// At the full decoding level ipaddr also takes IPv6 addresses and writes
// them as the capture library's ip6 pieces; the classic level refuses them.
TEST(CompileAdvancedExpression, FullLevelTakesIPv6Addresses) {
    const TextCase cases[] = {
        {R"(ipaddr("2001:db8::1"))", "ip6 host 2001:db8::1"},
        {R"(ipaddr(src,"fe80::1"))", "ip6 src host fe80::1"},
        {R"(ipaddr(dest,"::ffff:10.0.0.1"))", "ip6 dst host ::ffff:10.0.0.1"},
        {R"(!= ipaddr("2001:DB8:0:0:0:0:0:2"))", "not ip6 host 2001:DB8:0:0:0:0:0:2"},
        {R"(ipaddr("10.0.0.1") || ipaddr("::1"))", "ip host 10.0.0.1 or ip6 host ::1"},
    };
    for (const auto& c : cases) {
        const AdvancedOutcome full = CompileAdvancedExpression(W(c.expression), DecodeLevel::Full);
        ASSERT_TRUE(full.Ok()) << c.expression << ": " << N(full.message);
        EXPECT_EQ(N(*full.text), c.text) << c.expression;
        EXPECT_FALSE(CompileAdvancedExpression(W(c.expression), DecodeLevel::Classic).Ok())
            << c.expression;
    }
    for (const char* wrong :
         {R"(ipaddr("2001:db8::g"))", R"(ipaddr("1::2::3"))", R"(ipaddr("fe80::1%eth0"))",
          R"(ipaddr("2001:db8::/32"))", R"(ipaddr(2001:db8::1))", R"(ipaddr(" ::1"))"}) {
        EXPECT_FALSE(CompileAdvancedExpression(W(wrong), DecodeLevel::Full).Ok()) << wrong;
    }
}

TEST(CompileAdvancedExpression, SyntaxErrorsSelectTheOffendingToken) {
    const FailureCase cases[] = {
        // Tokenizing fails: "=" alone, "===", "==-", "|", "&&&", characters outside the
        // language.
        {"tcpport() = 80", kNoSelection, 0},
        {"tcpport() === 80", kNoSelection, 0},
        {"tcpport()==-80", kNoSelection, 0},
        {"a | b", kNoSelection, 0},
        {"x &&& y", kNoSelection, 0},
        {"tcpport() == 80;", kNoSelection, 0},
        {"tcpport() == 80 \xC3", kNoSelection, 0},
        // The characters "(" and ")" do not pair up.
        {"(tcpport() == 80", kNoSelection, 0},
        {R"(ipaddr("1.2.3.4")", kNoSelection, 0},
        // They do, but the tokens do not: one "(" is inside an argument list.
        {R"(ipaddr("(") ))", kNoSelection, 0},
        // A term closed by an association with nothing after it.
        {"pktsize() >= 100 &&", kNoSelection, 0},
        {"tcpport() == 80 || ||", kNoSelection, 0},
        // The operator is missing or of the wrong kind: the selection covers it and the
        // blank after it.
        {"tcpport() >= 80", 10, 13},
        {"udpport(src) <> 80", 13, 16},
        {"pktsize() == 100", 10, 13},
        {"proto() <= 5", 8, 11},
        {"ipproto() == (1)", 10, 13}, // value of the wrong kind names the operator
        // No value: the missing token is at the token count, so nothing is selected for
        // tcpport and pktsize; ipproto and proto name the operator.
        {"tcpport() ==", kNoSelection, 0},
        {"pktsize() >=", kNoSelection, 0},
        {"ipproto() ==", 10, 12},
        {"proto()", kNoSelection, 0},
        // Wrong values.
        {"tcpport() == -80", 13, 14},
        {"tcpport() == x", 13, 14},
        {"pktsize() >= ICMP", 13, 17},
        {"ipproto() == IP", 13, 15},
        {"ipproto() == tcp", 13, 16},
        {"proto() == 1000000", 11, 18},
        {"proto() == tcp", 11, 14},
        {"proto() == TCP", 11, 14},
        // Numbers beyond 32 bits are refused at the number, not wrapped.
        {"tcpport() == 2147483648", 13, 23},
        {"tcpport() == 4294967376", 13, 23},
        {"pktsize() >= 99999999999999999999 ", 13, 33},
        {"tcpport() == 80 99999999999", 16, 27},
        // Bad function names and argument lists select the identifier and its blanks.
        {"tcpport (src) == 80", 0, 8},
        {"tcpport(x) == 80", 0, 11},
        {"tcpport(srcx) == 80", 0, 14},
        {"foo() == 1", 0, 6},
        {"80", 0, 2},
        {"== 80", 0, 3},
        {R"(ipaddr("1..2.3.4"))", 0, 18},
        {R"(ipaddr("1.2.3.4.5"))", 0, 19},
        {R"(ipaddr("256.1.1.1"))", 0, 19},
        {R"(ipaddr(src, "1.2.3.4"))", 0, 22},
        {R"(ipaddr(SRC,"1.2.3.4"))", 0, 21},
        {R"(ipaddr(a,"1.2.3.4",b))", 0, 21},
        {R"(ipaddr(1.2.3.4))", 0, 15},
        {R"(ipaddr("))", 0, 9},
        {"ipaddr()", 0, 8},
        // After an ipaddr term only ")", an association or the end may follow.
        {R"(ipaddr(src,"1.2.3.4") == 5)", 22, 25},
        {R"(ipaddr("1.2.3.4") 5)", 18, 19},
        {R"((ipaddr("1.2.3.4")) x)", 20, 21},
        // A term holds at most three identifiers; a value name counts as one.
        {"tcpport() == 80 a b c", 20, 21},
        {"ipproto() == TCP a b", 19, 20},
        // Positions count characters of the trimmed text.
        {"   tcpport() >= 80  ", 10, 13},
        // A wrong term after a good one.
        {"tcpport() == 80 || udpport() >= 53", 29, 32},
    };
    for (const FailureCase& c : cases) {
        const AdvancedOutcome outcome = CompileAdvancedExpression(W(c.expression));
        SCOPED_TRACE(c.expression);
        ASSERT_FALSE(outcome.Ok()) << N(*outcome.text);
        EXPECT_EQ(N(outcome.message), "Syntax Error.");
        if (c.start == kNoSelection) {
            EXPECT_FALSE(outcome.selection.has_value())
                << outcome.selection->start << ".." << outcome.selection->end;
        } else {
            ASSERT_TRUE(outcome.selection.has_value());
            EXPECT_EQ(outcome.selection->start, c.start);
            EXPECT_EQ(outcome.selection->end, c.end);
        }
    }
}

TEST(CompileAdvancedExpression, EmptyOrBlankTextAsksForACondition) {
    for (const char* text : {"", " ", "   ", " \t\r\n\v\f "}) {
        const AdvancedOutcome outcome = CompileAdvancedExpression(W(text));
        ASSERT_FALSE(outcome.Ok());
        EXPECT_EQ(N(outcome.message), "Please enter filter condition");
        EXPECT_FALSE(outcome.selection.has_value());
        EXPECT_FALSE(outcome.tokenized);
    }
}

TEST(CompileAdvancedExpression, ReportsTheTrimmedTextAndTheTokenCount) {
    const AdvancedOutcome good = CompileAdvancedExpression(u"\t  pktsize() >= 100 \n");
    EXPECT_EQ(N(good.trimmed), "pktsize() >= 100");
    EXPECT_EQ(good.leadingBlanks, 3);
    EXPECT_EQ(good.tokenCount, 3);
    EXPECT_TRUE(good.tokenized);

    const AdvancedOutcome refused = CompileAdvancedExpression(u"  tcpport() = 80");
    EXPECT_EQ(refused.tokenCount, -1);
    EXPECT_FALSE(refused.tokenized);
    EXPECT_EQ(refused.leadingBlanks, 2);
}

// n terms joined by "||" give 4n - 1 tokens; a leading "!" operator adds one that changes
// nothing in the translation.
std::u16string ExpressionOfTokens(int bangs, int terms) {
    std::string text;
    for (int i = 0; i < bangs; ++i) {
        text += "! ";
    }
    for (int i = 0; i < terms; ++i) {
        text += i == 0 ? "tcpport() == 80" : " || tcpport() == 80";
    }
    return W(text);
}

TEST(CompileAdvancedExpression, TakesThreeHundredTokensAndRefusesMore) {
    const AdvancedOutcome full = CompileAdvancedExpression(ExpressionOfTokens(1, 75));
    ASSERT_TRUE(full.Ok());
    EXPECT_EQ(full.tokenCount, 300);
    std::string expected = "tcp port 80";
    for (int i = 1; i < 75; ++i) {
        expected += " or tcp port 80";
    }
    EXPECT_EQ(N(*full.text), expected);

    for (int bangs : {2, 10000}) {
        const AdvancedOutcome over = CompileAdvancedExpression(ExpressionOfTokens(bangs, 75));
        ASSERT_FALSE(over.Ok());
        EXPECT_EQ(N(over.message), "Syntax Error.");
        EXPECT_FALSE(over.selection.has_value());
        EXPECT_EQ(over.tokenCount, -1);
    }
}

} // namespace
} // namespace quillet::filter
