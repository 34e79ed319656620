#include "quillutl/adapter_entry.h"
#include "quillutl/adapter_names.h"

#include <gtest/gtest.h>
#include <optional>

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

TEST(AdapterNamesTest, AnEntrySplitsAtTheChosenBar) {
    struct Parts {
        std::optional<std::u16string_view> description;
        std::u16string_view name;
    };
    struct Case {
        std::u16string_view entry;
        Parts first;
        Parts last;
    };
    const Case cases[] = {
        {u"Wireless LAN|WLAN1", {u"Wireless LAN", u"WLAN1"}, {u"Wireless LAN", u"WLAN1"}},
        // A name alone has no description, not an empty one.
        {u"eth0", {std::nullopt, u"eth0"}, {std::nullopt, u"eth0"}},
        {u"", {std::nullopt, u""}, {std::nullopt, u""}},
        {u"|eth0", {u"", u"eth0"}, {u"", u"eth0"}},
        {u"Desc|", {u"Desc", u""}, {u"Desc", u""}},
        {u"|", {u"", u""}, {u"", u""}},
        {u"a|b|c", {u"a", u"b|c"}, {u"a|b", u"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry.begin(), c.entry.end()));
        for (const auto& [bar, expected] :
             {std::pair{EntryBar::First, c.first}, std::pair{EntryBar::Last, c.last}}) {
            const AdapterEntryParts parts = SplitAdapterEntry(c.entry, bar);
            EXPECT_EQ(parts.description, expected.description);
            EXPECT_EQ(parts.name, expected.name);
        }
    }
}

} // namespace
} // namespace quillet::quillutl
