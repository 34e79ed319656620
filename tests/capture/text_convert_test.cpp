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
                                      {4294967296u, u"4294967296"},
                                      {10000000000u, u"10000000000"},
                                      {18446744073709551615u, u"18446744073709551615"},
                                      {7, u"7"}}) {
        AssignDecimalText(number, value);
        EXPECT_EQ(number, text);
        EXPECT_EQ(DecimalText(value), text);
    }
}

TEST(TextConvert, EveryUnitAtEveryPlaceOfALongText) {
    // Texts longer than the conversions' blocks, with each kind of unit at
    // every offset: bytes widen to themselves, units above 0xFF become '?'.
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>(b));
        bytes.push_back(static_cast<char>(round)); // shifts the next round by one
    }
    for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        const std::string_view part(bytes.data(), length);
        std::u16string wide = u"previous";
        AssignFromAnsi(wide, part);
        ASSERT_EQ(wide.size(), length);
        for (std::size_t i = 0; i < length; ++i)
            ASSERT_EQ(wide[i], static_cast<unsigned char>(part[i])) << i;
        EXPECT_EQ(ToAnsi(wide), part);
    }
    const char16_t units[] = {u'a', 0x00ff, 0x0100, 0x7fff, 0x8000, 0xffff, 0x00e9, 0x4142};
    std::u16string mixed;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        const char16_t c = units[(i * 5 + i / 8) % 8];
        mixed.push_back(c);
        expected.push_back(c <= 0xff ? static_cast<char>(c) : '?');
    }
    for (std::size_t length = 0; length <= mixed.size(); ++length) {
        std::string out = "x";
        AppendAnsi(out, std::u16string_view(mixed).substr(0, length));
        ASSERT_EQ(out, "x" + expected.substr(0, length)) << length;
    }
}

} // namespace
} // namespace quillet
