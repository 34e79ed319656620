#include "app/filter/simple_filter.h"
#include "tests/filter/ascii_text.h"

#include <gtest/gtest.h>
#include <string>

namespace quillet::filter {
namespace {

using test::N;
using test::W;

struct Row {
    std::int32_t field = FieldNone;
    std::int32_t is = IsNone;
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
    return {FieldProtocol, is, "", protocol};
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
        {V(FieldSourceIPv4, Is, "2001:db8::1"), "ip6 src host 2001:db8::1"},
        {V(FieldDestinationIPv4, IsNot, "ff02::1:2"), "not ip6 dst host ff02::1:2"},
        {V(FieldSourceIPv4, Is, "10.0.0"), "ip src host 10.0.0"},
    };
    for (const auto& c : cases) {
        const SimpleFilterResult full =
            BuildSimpleFilter(c.row.ToCondition(), JoinNoCondition, {}, DecodeLevel::Full);
        ASSERT_TRUE(full.Ok()) << c.text;
        EXPECT_EQ(N(*full.text), c.text);
    }
    const SimpleFilterResult classic =
        BuildSimpleFilter(V(FieldSourceIPv4, Is, "2001:db8::1").ToCondition(), JoinNoCondition, {});
    ASSERT_FALSE(classic.Ok());
    EXPECT_EQ(N(*classic.failure.message), "2001:db8::1 is not a valid IP address");
    for (const char* wrong : {"2001:db8::g", "1::2::3", "fe80::1%eth0", "::1 ", ":"}) {
        const SimpleFilterResult full = BuildSimpleFilter(
            V(FieldSourceIPv4, Is, wrong).ToCondition(), JoinNoCondition, {}, DecodeLevel::Full);
        ASSERT_FALSE(full.Ok()) << wrong;
        EXPECT_EQ(N(*full.failure.message), std::string(wrong) + " is not a valid IP address");
    }
}

TEST(BuildSimpleFilter, GivesTheTextWithTheBlanksOfTheFixedPieces) {
    const SuccessCase cases[] = {
        {P(Is, "TCP"), JoinNoCondition, kUnused, "ip proto 6 "},
        {P(IsNot, "ARP"), JoinNoCondition, kUnused, "not ether proto 2054 "},
        {P(Is, "UDP"), JoinNoCondition, kUnused, "ip proto 17 "},
        {P(Is, "ICMP"), JoinNoCondition, kUnused, "ip proto 1 "},
        {P(Is, "IP"), JoinNoCondition, kUnused, "ether proto 2048 "},
        {P(Is, "2054"), JoinNoCondition, kUnused, "ether proto 2054"},
        {P(Is, "0"), JoinNoCondition, kUnused, "ether proto 0"},
        {V(FieldSourceMac, Is, "00:11:22:33:44:55"), JoinNoCondition, kUnused,
         "ether src 00:11:22:33:44:55"},
        {V(FieldDestinationMac, Is, "0:1:2:3:4:5"), JoinNoCondition, kUnused,
         "ether dst 0:1:2:3:4:5"},
        {V(FieldDestinationMac, Is, "zz:zz:zz:zz:zz:zz"), JoinNoCondition, kUnused,
         "ether dst zz:zz:zz:zz:zz:zz"},
        {V(FieldDestinationPort, Is, "53"), JoinOr, P(Is, "UDP"), "dst port 53 or ip proto 17 "},
        {P(Is, "TCP"), JoinAnd, V(FieldSourcePort, IsNot, "80"),
         "ip proto 6  and not  src port 80"},
        {V(FieldSourcePort, Is, "65535"), JoinNoCondition, kUnused, " src port 65535"},
        {V(FieldDestinationPort, Is, "080"), JoinNoCondition, kUnused, "dst port 080"},
        {V(FieldSourceIPv4, Is, "10.0.0"), JoinNoCondition, kUnused, "ip src host 10.0.0"},
        {V(FieldDestinationIPv4, IsNot, "192.168.1.1"), JoinNoCondition, kUnused,
         "not ip dst host 192.168.1.1"},
        // Row 2 is not looked at, not even its empty boxes, without "AND" or "OR".
        {P(Is, "TCP"), JoinNoCondition, V(FieldSourcePort, Is, ""), "ip proto 6 "},
        {P(Is, "TCP"), JoinNoCondition, V(FieldNone, IsNone, "x"), "ip proto 6 "},
        // The value box of a "Protocol" row is not looked at.
        {{FieldProtocol, Is, "garbage", "TCP"}, JoinNoCondition, kUnused, "ip proto 6 "},
        // A field beyond the list appends nothing.
        {V(7, Is, "x"), JoinNoCondition, kUnused, ""},
    };
    for (const SuccessCase& c : cases) {
        const SimpleFilterResult result =
            BuildSimpleFilter(c.row1.ToCondition(), c.join, c.row2.ToCondition());
        ASSERT_TRUE(result.Ok()) << c.text;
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
        {V(FieldNone, Is, "80"), JoinNoCondition, kUnused, kEnter, 1, kValue, false},
        {P(Is, ""), JoinNoCondition, kUnused, kEnter, 1, kProtocol, false},
        {{FieldProtocol, Is, "80", ""}, JoinNoCondition, kUnused, kEnter, 1, kProtocol, false},
        {{FieldSourceIPv4, Is, "", "TCP"}, JoinNoCondition, kUnused, kEnter, 1, kValue, false},
        {V(FieldSourcePort, IsNone, "80"), JoinNoCondition, kUnused, nullptr, 0, kNoFocus, false},
        {P(Is, "TCP"), JoinNone, kUnused, nullptr, 0, kNoFocus, false},
        {V(FieldSourcePort, Is, "65536"), JoinNoCondition, kUnused, "65536 is not a valid Port", 1,
         kValue, false},
        {V(FieldSourcePort, Is, "80a"), JoinNoCondition, kUnused, "80a is not a valid Port", 1,
         kValue, false},
        {V(FieldDestinationPort, Is, " 80"), JoinNoCondition, kUnused, " 80 is not a valid Port", 1,
         kValue, false},
        {V(FieldDestinationPort, Is, "4294967376"), JoinNoCondition, kUnused,
         "4294967376 is not a valid Port", 1, kValue, false},
        {V(FieldSourceIPv4, Is, "10..0.1"), JoinNoCondition, kUnused,
         "10..0.1 is not a valid IP address", 1, kValue, false},
        {V(FieldSourceIPv4, Is, "10.0.0.256"), JoinNoCondition, kUnused,
         "10.0.0.256 is not a valid IP address", 1, kValue, false},
        {V(FieldDestinationIPv4, Is, "1.2.3.4.5"), JoinNoCondition, kUnused,
         "1.2.3.4.5 is not a valid IP address", 1, kValue, false},
        {V(FieldDestinationMac, Is, "00-11-22-33-44-55"), JoinNoCondition, kUnused,
         "00-11-22-33-44-55 is not a valid MAC address", 1, kValue, false},
        {V(FieldDestinationMac, Is, "00:11:22:33:44"), JoinNoCondition, kUnused,
         "00:11:22:33:44 is not a valid MAC address", 1, kValue, false},
        // Only the source MAC box gets its text selected.
        {V(FieldSourceMac, Is, "00:11:22:33:44"), JoinNoCondition, kUnused,
         "00:11:22:33:44 is not a valid MAC address", 1, kValue, true},
        {P(Is, "1234567"), JoinNoCondition, kUnused, "1234567 is not a valid protocol", 1,
         kProtocol, true},
        {P(Is, "tcp"), JoinNoCondition, kUnused, "tcp is not a valid protocol", 1, kProtocol, true},
        // Row 1 fails before the joining choice is looked at.
        {P(Is, ""), JoinNone, kUnused, kEnter, 1, kProtocol, false},
        // Failures of row 2 name row 2's boxes.
        {P(Is, "TCP"), JoinAnd, kUnused, kEnter, 2, kValue, false},
        {P(Is, "TCP"), JoinOr, P(Is, ""), kEnter, 2, kProtocol, false},
        {P(Is, "TCP"), JoinAnd, V(FieldSourcePort, Is, "x"), "x is not a valid Port", 2, kValue,
         false},
        {P(Is, "TCP"), JoinOr, P(IsNot, "XYZ"), "XYZ is not a valid protocol", 2, kProtocol, true},
        {P(Is, "TCP"), JoinOr, V(FieldSourceMac, Is, "1:2"), "1:2 is not a valid MAC address", 2,
         kValue, true},
    };
    for (const FailureCase& c : cases) {
        const SimpleFilterResult result =
            BuildSimpleFilter(c.row1.ToCondition(), c.join, c.row2.ToCondition());
        SCOPED_TRACE(c.message != nullptr ? c.message : "(no message)");
        ASSERT_FALSE(result.Ok()) << N(*result.text);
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
        V(FieldSourcePort, Is, value.c_str()).ToCondition(), JoinNoCondition, ConditionRow{});
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(N(*result.failure.message), value + " is not a valid Port");
}

TEST(BuildCondition, AppendsBehindWhatTheOutputHolds) {
    std::u16string out = u"ip proto 6  and ";
    EXPECT_FALSE(BuildCondition(2, V(FieldSourcePort, IsNot, "80").ToCondition(), out));
    EXPECT_EQ(N(out), "ip proto 6  and not  src port 80");
}

} // namespace
} // namespace quillet::filter
