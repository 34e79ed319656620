#include "platform/registry/registry_value.h"

#include <gtest/gtest.h>

namespace quillet::registry {
namespace {

TEST(RegistryValueTest, SzBytesCarryTheTerminator) {
    EXPECT_EQ(SzBytes(u"QLT0:").size(), 12u);
    EXPECT_EQ(SzBytes(u"quilldrv.dll").size(), 26u);
    EXPECT_EQ(SzBytes(u"QLT"), (std::vector<std::uint8_t>{'Q', 0, 'L', 0, 'T', 0, 0, 0}));
}

TEST(RegistryValueTest, SzTextStopsAtTerminatorOrEnd) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::u16string text;
    };
    const Case cases[] = {
        {{}, u""},
        {{'a', 0, 0, 0, 'b', 0}, u"a"},
        {{'a', 0, 'b', 0}, u"ab"},
        {{'a', 0, 'b'}, u"a"}, // odd last byte ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(SzText(c.data), c.text);
}

TEST(RegistryValueTest, MultiSzRoundTripAndUnterminatedLists) {
    const std::vector<std::u16string> texts = {u"eth0", u"second"};
    EXPECT_EQ(MultiSzTexts(MultiSzBytes(texts)), texts);
    EXPECT_TRUE(MultiSzTexts(MultiSzBytes({})).empty());
    EXPECT_EQ(MultiSzTexts(std::vector<std::uint8_t>{'x', 0}), std::vector<std::u16string>{u"x"});
}

TEST(RegistryValueTest, DwordNeedsFourBytes) {
    EXPECT_EQ(DwordValue(DwordBytes(0x4545)), 0x4545u);
    EXPECT_EQ(DwordValue(std::vector<std::uint8_t>{1, 2, 3}), std::nullopt);
    EXPECT_EQ(DwordValue(std::vector<std::uint8_t>{1, 2, 3, 4, 5}), std::nullopt);
}

} // namespace
} // namespace quillet::registry
