#include "app/filter/simple_filter_checks.h"
#include "tests/filter/ascii_text.h"

#include <gtest/gtest.h>

namespace quillet::filter {
namespace {

using test::W;

struct CheckCase {
    const char* text;
    bool valid;
};

TEST(IsValidIPv4, GroupsDotsAndValues) {
    const CheckCase cases[] = {
        {"192.168.0.1", true},
        {"255.255.255.255", true},
        {"010.0.0.1", true}, // three characters, value 10
        {"10.0.0", true},    // fewer than four groups pass
        {".1.2.3.4.", true}, // leading and trailing dots are empty groups
        {"", true},          // no group at all
        {"10..0.1", false},
        {"10.0.0.256", false},
        {"1.2.3.4.5", false},
        {"0255.0.0.1", false}, // four characters
        {"1.2.3.a", false},
        {" 1.2.3.4", false},
        {"1.2.3.4 ", false},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(IsValidIPv4(W(c.text)), c.valid) << '"' << c.text << '"';
    }
}

TEST(IsValidMac, SixShortGroupsOfAnything) {
    const CheckCase cases[] = {
        {"00:11:22:33:44:55", true},
        {"0:1:2:3:4:5", true},
        {"zz:zz:zz:zz:zz:zz", true},
        {":0:1:2:3:4:5:", true}, // empty groups are skipped
        {"0::1:2:3:4:5", true},
        {"00-11-22-33-44-55", false}, // one group of 17 characters
        {"00:11:22:33:44", false},
        {"00:11:22:33:44:55:66", false},
        {"000:11:22:33:44:55", false},
        {"", false},
        {"::::::", false},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(IsValidMac(W(c.text)), c.valid) << '"' << c.text << '"';
    }
}

TEST(IsValidProtocol, NamesInCapitalsOrSixDigitNumbers) {
    const CheckCase cases[] = {
        {"IP", true},       {"TCP", true},
        {"UDP", true},      {"ARP", true},
        {"ICMP", true},     {"0", true},
        {"999999", true},   {"0000000000000999999", true},
        {"1000000", false}, {"99999999999999999999999", false},
        {"tcp", false},     {"TCP ", false},
        {"TCPX", false},    {"-1", false},
        {"12a", false},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(IsValidProtocol(W(c.text)), c.valid) << '"' << c.text << '"';
    }
}

TEST(IsValidPort, DigitsUpTo65535HoweverMany) {
    const CheckCase cases[] = {
        {"0", true},      {"65535", true},       {"080", true}, {"0000000000000000065535", true},
        {"65536", false}, {"4294967376", false}, // 2^32 + 80 must not wrap to 80
        {"80a", false},   {" 80", false},        {"-1", false},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(IsValidPort(W(c.text)), c.valid) << '"' << c.text << '"';
    }
}

TEST(IsAllDigits, AsciiDigitsOnly) {
    EXPECT_TRUE(IsAllDigits(u""));
    EXPECT_TRUE(IsAllDigits(u"0123456789"));
    EXPECT_FALSE(IsAllDigits(u"12a"));
    EXPECT_FALSE(IsAllDigits(u"1 2"));
    EXPECT_FALSE(IsAllDigits(u"\u0663")); // a digit of another script
}

} // namespace
} // namespace quillet::filter
