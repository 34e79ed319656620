#include "app/filter/simple_filter.h"
#include "tests/filter/ascii_text.h"

#include <gtest/gtest.h>
#include <string>

namespace quillet::filter {
namespace {

using test::N;
using test::W;

struct Row {
    std::int32_t field = kFieldNone;
    std::int32_t is = kIsNone;
    const char* value = "";
    const char* protocol = "";

    ConditionRow ToCondition() const { return {field, is, W(value), W(protocol)}; }
};

// A row with a value box.
Row V(std::int32_t field, std::int32_t is, const char* value) {
    return {field, is, value, ""};
}
// A "Protocol" row.
Row P(std::int32_t is, const char* protocol) {
    return {kFieldProtocol, is, "", protocol};
}

const Row kUnused{};

struct SuccessCase {
    Row row1;
    std::int32_t join;
    Row row2;
    const char* text;
};

// At the full decoding level the IP address boxes take IPv6 addresses too;
// the classic level keeps the system's message for them.
TEST(BuildSimpleFilter, FullLevelTakesIPv6Addresses) {
    const struct {
        Row row;
        const char* text;
    } cases[] = {
        {V(kFieldSourceIPv4, kIs, "2001:db8::1"), "ip6 src host 2001:db8::1"},
        {V(kFieldDestinationIPv4, kIsNot, "ff02::1:2"), "not ip6 dst host ff02::1:2"},
        {V(kFieldSourceIPv4, kIs, "10.0.0"), "ip src host 10.0.0"},
    };
    for (const auto& c : cases) {
        const SimpleFilterResult full =
            BuildSimpleFilter(c.row.ToCondition(), kJoinNoCondition, {}, DecodeLevel::Full);
        ASSERT_TRUE(full.ok()) << c.text;
        EXPECT_EQ(N(*full.text), c.text);
    }
    const SimpleFilterResult classic = BuildSimpleFilter(
        V(kFieldSourceIPv4, kIs, "2001:db8::1").ToCondition(), kJoinNoCondition, {});
    ASSERT_FALSE(classic.ok());
    EXPECT_EQ(N(*classic.failure.message), "2001:db8::1 is not a valid IP address");
    for (const char* wrong : {"2001:db8::g", "1::2::3", "fe80::1%eth0", "::1 ", ":"}) {
        const SimpleFilterResult full = BuildSimpleFilter(
            V(kFieldSourceIPv4, kIs, wrong).ToCondition(), kJoinNoCondition, {}, DecodeLevel::Full);
        ASSERT_FALSE(full.ok()) << wrong;
        EXPECT_EQ(N(*full.failure.message), std::string(wrong) + " is not a valid IP address");
    }
}

TEST(BuildSimpleFilter, GivesTheTextWithTheBlanksOfTheFixedPieces) {
    const SuccessCase cases[] = {
        {P(kIs, "TCP"), kJoinNoCondition, kUnused, "ip proto 6 "},
        {P(kIsNot, "ARP"), kJoinNoCondition, kUnused, "not ether proto 2054 "},
        {P(kIs, "UDP"), kJoinNoCondition, kUnused, "ip proto 17 "},
        {P(kIs, "ICMP"), kJoinNoCondition, kUnused, "ip proto 1 "},
        {P(kIs, "IP"), kJoinNoCondition, kUnused, "ether proto 2048 "},
        {P(kIs, "2054"), kJoinNoCondition, kUnused, "ether proto 2054"},
        {P(kIs, "0"), kJoinNoCondition, kUnused, "ether proto 0"},
        {V(kFieldSourceMac, kIs, "00:11:22:33:44:55"), kJoinNoCondition, kUnused,
         "ether src 00:11:22:33:44:55"},
        {V(kFieldDestinationMac, kIs, "0:1:2:3:4:5"), kJoinNoCondition, kUnused,
         "ether dst 0:1:2:3:4:5"},
        {V(kFieldDestinationMac, kIs, "zz:zz:zz:zz:zz:zz"), kJoinNoCondition, kUnused,
         "ether dst zz:zz:zz:zz:zz:zz"},
        {V(kFieldDestinationPort, kIs, "53"), kJoinOr, P(kIs, "UDP"),
         "dst port 53 or ip proto 17 "},
        {P(kIs, "TCP"), kJoinAnd, V(kFieldSourcePort, kIsNot, "80"),
         "ip proto 6  and not  src port 80"},
        {V(kFieldSourcePort, kIs, "65535"), kJoinNoCondition, kUnused, " src port 65535"},
        {V(kFieldDestinationPort, kIs, "080"), kJoinNoCondition, kUnused, "dst port 080"},
        {V(kFieldSourceIPv4, kIs, "10.0.0"), kJoinNoCondition, kUnused, "ip src host 10.0.0"},
        {V(kFieldDestinationIPv4, kIsNot, "192.168.1.1"), kJoinNoCondition, kUnused,
         "not ip dst host 192.168.1.1"},
        // Row 2 is not looked at, not even its empty boxes, without "AND" or "OR".
        {P(kIs, "TCP"), kJoinNoCondition, V(kFieldSourcePort, kIs, ""), "ip proto 6 "},
        {P(kIs, "TCP"), kJoinNoCondition, V(kFieldNone, kIsNone, "x"), "ip proto 6 "},
        // The value box of a "Protocol" row is not looked at.
        {{kFieldProtocol, kIs, "garbage", "TCP"}, kJoinNoCondition, kUnused, "ip proto 6 "},
        // A field beyond the list appends nothing.
        {V(7, kIs, "x"), kJoinNoCondition, kUnused, ""},
    };
    for (const SuccessCase& c : cases) {
        const SimpleFilterResult result =
            BuildSimpleFilter(c.row1.ToCondition(), c.join, c.row2.ToCondition());
        ASSERT_TRUE(result.ok()) << c.text;
        EXPECT_EQ(N(*result.text), c.text);
    }
}

struct FailureCase {
    Row row1;
    std::int32_t join;
    Row row2;
    const char* message; // nullptr: no message
    int row;
    FocusBox focus;
    bool selectAll;
};

TEST(BuildSimpleFilter, NamesTheMessageTheBoxAndTheSelection) {
    constexpr auto kValue = FocusBox::Value;
    constexpr auto kProtocol = FocusBox::Protocol;
    constexpr auto kNoFocus = FocusBox::None;
    const char* const kEnter = "Please enter filter condition";
    const FailureCase cases[] = {
        {V(kFieldNone, kIs, "80"), kJoinNoCondition, kUnused, kEnter, 1, kValue, false},
        {P(kIs, ""), kJoinNoCondition, kUnused, kEnter, 1, kProtocol, false},
        {{kFieldProtocol, kIs, "80", ""}, kJoinNoCondition, kUnused, kEnter, 1, kProtocol, false},
        {{kFieldSourceIPv4, kIs, "", "TCP"}, kJoinNoCondition, kUnused, kEnter, 1, kValue, false},
        {V(kFieldSourcePort, kIsNone, "80"), kJoinNoCondition, kUnused, nullptr, 0, kNoFocus,
         false},
        {P(kIs, "TCP"), kJoinNone, kUnused, nullptr, 0, kNoFocus, false},
        {V(kFieldSourcePort, kIs, "65536"), kJoinNoCondition, kUnused, "65536 is not a valid Port",
         1, kValue, false},
        {V(kFieldSourcePort, kIs, "80a"), kJoinNoCondition, kUnused, "80a is not a valid Port", 1,
         kValue, false},
        {V(kFieldDestinationPort, kIs, " 80"), kJoinNoCondition, kUnused, " 80 is not a valid Port",
         1, kValue, false},
        {V(kFieldDestinationPort, kIs, "4294967376"), kJoinNoCondition, kUnused,
         "4294967376 is not a valid Port", 1, kValue, false},
        {V(kFieldSourceIPv4, kIs, "10..0.1"), kJoinNoCondition, kUnused,
         "10..0.1 is not a valid IP address", 1, kValue, false},
        {V(kFieldSourceIPv4, kIs, "10.0.0.256"), kJoinNoCondition, kUnused,
         "10.0.0.256 is not a valid IP address", 1, kValue, false},
        {V(kFieldDestinationIPv4, kIs, "1.2.3.4.5"), kJoinNoCondition, kUnused,
         "1.2.3.4.5 is not a valid IP address", 1, kValue, false},
        {V(kFieldDestinationMac, kIs, "00-11-22-33-44-55"), kJoinNoCondition, kUnused,
         "00-11-22-33-44-55 is not a valid MAC address", 1, kValue, false},
        {V(kFieldDestinationMac, kIs, "00:11:22:33:44"), kJoinNoCondition, kUnused,
         "00:11:22:33:44 is not a valid MAC address", 1, kValue, false},
        // Only the source MAC box gets its text selected.
        {V(kFieldSourceMac, kIs, "00:11:22:33:44"), kJoinNoCondition, kUnused,
         "00:11:22:33:44 is not a valid MAC address", 1, kValue, true},
        {P(kIs, "1234567"), kJoinNoCondition, kUnused, "1234567 is not a valid protocol", 1,
         kProtocol, true},
        {P(kIs, "tcp"), kJoinNoCondition, kUnused, "tcp is not a valid protocol", 1, kProtocol,
         true},
        // Row 1 fails before the joining choice is looked at.
        {P(kIs, ""), kJoinNone, kUnused, kEnter, 1, kProtocol, false},
        // Failures of row 2 name row 2's boxes.
        {P(kIs, "TCP"), kJoinAnd, kUnused, kEnter, 2, kValue, false},
        {P(kIs, "TCP"), kJoinOr, P(kIs, ""), kEnter, 2, kProtocol, false},
        {P(kIs, "TCP"), kJoinAnd, V(kFieldSourcePort, kIs, "x"), "x is not a valid Port", 2, kValue,
         false},
        {P(kIs, "TCP"), kJoinOr, P(kIsNot, "XYZ"), "XYZ is not a valid protocol", 2, kProtocol,
         true},
        {P(kIs, "TCP"), kJoinOr, V(kFieldSourceMac, kIs, "1:2"), "1:2 is not a valid MAC address",
         2, kValue, true},
    };
    for (const FailureCase& c : cases) {
        const SimpleFilterResult result =
            BuildSimpleFilter(c.row1.ToCondition(), c.join, c.row2.ToCondition());
        SCOPED_TRACE(c.message != nullptr ? c.message : "(no message)");
        ASSERT_FALSE(result.ok()) << N(*result.text);
        const BuildFailure& failure = result.failure;
        if (c.message == nullptr) {
            EXPECT_FALSE(failure.message.has_value());
        } else {
            ASSERT_TRUE(failure.message.has_value());
            EXPECT_EQ(N(*failure.message), c.message);
        }
        EXPECT_EQ(failure.row, c.row);
        EXPECT_EQ(failure.focus, c.focus);
        EXPECT_EQ(failure.selectAll, c.selectAll);
    }
}

TEST(BuildSimpleFilter, MessageCarriesTheWholeFailingText) {
    const std::string value(4000, '9');
    const SimpleFilterResult result = BuildSimpleFilter(
        V(kFieldSourcePort, kIs, value.c_str()).ToCondition(), kJoinNoCondition, ConditionRow{});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(N(*result.failure.message), value + " is not a valid Port");
}

TEST(BuildCondition, AppendsBehindWhatTheOutputHolds) {
    std::u16string out = u"ip proto 6  and ";
    EXPECT_FALSE(BuildCondition(2, V(kFieldSourcePort, kIsNot, "80").ToCondition(), out));
    EXPECT_EQ(N(out), "ip proto 6  and not  src port 80");
}

} // namespace
} // namespace quillet::filter
