#include "platform/kernel/text.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(TextTest, RoundTripsAndReplacesWhatCannotBeConverted) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"QLT0:", "QLT0:"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.wide);
    }
    EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
    EXPECT_EQ(FromUtf8("a\xff"
                       "b"),
              u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("\xc0\x80"), u"\uFFFD\uFFFD"); // overlong NUL
    EXPECT_EQ(FromUtf8("\xe2\x82"), u"\uFFFD");       // cut short
}

} // namespace
} // namespace quillet
