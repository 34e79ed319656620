#include "quillutl/adapter_names.h"

#include <gtest/gtest.h>

namespace quillet::quillutl {
namespace {

TEST(AdapterNamesTest, EntriesEndAtTheEmptyEntryOrTheBuffersEnd) {
    const std::u16string list(u"Wireless LAN|WLAN1\0eth0\0\0garbage\0", 34);
    EXPECT_EQ(AdapterListEntries(list),
              (std::vector<std::u16string>{u"Wireless LAN|WLAN1", u"eth0"}));
    const std::u16string cut(u"a|b\0cd", 6);
    EXPECT_EQ(AdapterListEntries(cut), (std::vector<std::u16string>{u"a|b", u"cd"}));
    EXPECT_TRUE(AdapterListEntries({}).empty());
}

TEST(AdapterNamesTest, NameIsThePartAfterTheLastBar) {
    EXPECT_EQ(AdapterNameOf(u"Wireless LAN|WLAN1"), u"WLAN1");
    EXPECT_EQ(AdapterNameOf(u"a|b|c"), u"c");
    EXPECT_EQ(AdapterNameOf(u"eth0"), u"eth0");
    EXPECT_EQ(AdapterNameOf(u"desc|"), u"");
}

} // namespace
} // namespace quillet::quillutl
