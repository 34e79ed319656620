#include "app/capture/text_convert.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(TextConvert, ConversionsIntoKeptStringsReplaceWhatWasThere) {
    // The kept string holds a longer text first, then a shorter, then none.
    std::u16string wide = u"a much longer text than what follows";
    AssignFromAnsi(wide, "UDP: \xe9\xff");
    EXPECT_EQ(wide, u"UDP: \u00e9\u00ff");
    AssignFromAnsi(wide, "");
    EXPECT_TRUE(wide.empty());

    std::string narrow = "row ";
    AppendAnsi(narrow, u"x\u00e9\u0100");
    EXPECT_EQ(narrow, "row x\xe9?");
    EXPECT_EQ(ToAnsi(FromAnsi("\x01\x7f\x80\xff")), "\x01\x7f\x80\xff");

    std::u16string number = u"1234567890123";
    for (const auto& [value, text] : {std::pair<std::uint64_t, std::u16string>{0, u"0"},
                                      {9, u"9"},
                                      {10, u"10"},
                                      {4294967295u, u"4294967295"},
                                      {18446744073709551615u, u"18446744073709551615"},
                                      {7, u"7"}}) {
        AssignDecimalText(number, value);
        EXPECT_EQ(number, text);
        EXPECT_EQ(DecimalText(value), text);
    }
}

} // namespace
} // namespace quillet
