#include "app/ui/adapter_lookup.h"
#include "tests/support/fake_capture_library.h"

#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

using namespace std::string_view_literals;

TEST(AdapterLookup, FindsTheDescriptionByNameOrWholeEntry) {
    const std::u16string_view list = u"Wired|eth0\0Sample capture (replay)|SAMPLE1\0\0junk|x"sv;
    struct Case {
        std::u16string_view name;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {u"eth0", u"Wired"},       {u"SAMPLE1", u"Sample capture (replay)"},
        {u"Wired|eth0", u"Wired"}, {u"x", std::nullopt}, // after the empty entry that ends the list
        {u"eth", std::nullopt},    {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindAdapterDescriptionIn(list, c.name), c.expected);
    }
    // A list without its final terminator ends at the buffer's end.
    EXPECT_EQ(FindAdapterDescriptionIn(u"A|a"sv, u"a"), std::u16string(u"A"));
    EXPECT_EQ(FindAdapterDescriptionIn(u""sv, u"a"), std::nullopt);

    quillet::testing::FakeCaptureLibrary library;
    EXPECT_EQ(FindAdapterDescription(library, u"TEST1"), std::u16string(u"Test adapter"));
}

} // namespace
} // namespace quillet::ui
