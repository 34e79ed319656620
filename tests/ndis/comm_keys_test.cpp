// The adapters' "Comm" keys, as the capture driver reads them.

#include "platform/registry/registry.h"
#include "tests/ndis/ndis_test_support.h"

#include <gtest/gtest.h>

namespace quillet::testing {
namespace {

using registry::ValueType;

std::optional<std::u16string> DisplayName(const std::u16string& adapter) {
    auto key = registry::OpenKey(u"Comm\\" + adapter);
    return key ? key->QuerySz(u"DisplayName") : std::nullopt;
}

std::optional<std::vector<std::u16string>> Route(const std::u16string& adapter) {
    auto key = registry::OpenKey(u"Comm\\" + adapter + u"\\Linkage");
    return key ? key->QueryMultiSz(u"Route") : std::nullopt;
}

TEST(CommKeysTest, OneKeyPerAdapterWithDisplayNameAndRoute) {
    PrivateFolders folders;
    ASSERT_TRUE(NdisStart(NoHostAdapters()));
    ASSERT_TRUE(AddTestAdapter("WLAN1", "Wireless LAN test adapter"));
    ASSERT_TRUE(AddTestAdapter("ETH2", "Wired"));

    EXPECT_EQ(DisplayName(u"WLAN1"), u"Wireless LAN test adapter");
    EXPECT_EQ(Route(u"WLAN1"), std::vector<std::u16string>{u"WLAN1"});
    EXPECT_EQ(DisplayName(u"ETH2"), u"Wired");
    auto comm = registry::OpenKey(u"Comm");
    ASSERT_TRUE(comm);
    EXPECT_EQ(*comm->SubkeyNames(), (std::vector<std::u16string>{u"WLAN1", u"ETH2"}));
    EXPECT_EQ(comm->OpenSubkey(u"WLAN1")->QueryValue(u"DisplayName")->type, ValueType::Sz);
    EXPECT_EQ(comm->OpenSubkey(u"WLAN1\\Linkage")->QueryValue(u"Route")->type, ValueType::MultiSz);

    EXPECT_TRUE(RemoveTestAdapter("ETH2"));
    EXPECT_FALSE(registry::OpenKey(u"Comm\\ETH2"));
    NdisStop();
    EXPECT_FALSE(registry::OpenKey(u"Comm\\WLAN1"));
}

// Keys of other drivers stay as they are; keys this layer left behind in an
// earlier run (its adapter gone since) are removed at start-up.
TEST(CommKeysTest, ForeignKeysStayAndStaleOwnKeysGo) {
    PrivateFolders folders;
    auto serial = registry::CreateKey(u"Comm\\Serial1");
    ASSERT_TRUE(serial);
    ASSERT_TRUE(serial->SetValue(u"DisplayName", ValueType::Sz, registry::SzBytes(u"COM1:")));
    auto stale = registry::CreateKey(u"Comm\\GONE1");
    ASSERT_TRUE(stale);
    ASSERT_TRUE(stale->SetValue(u"NdisMiniport", ValueType::Sz, registry::SzBytes(u"live")));

    ASSERT_TRUE(NdisStart(NoHostAdapters()));
    EXPECT_FALSE(registry::OpenKey(u"Comm\\GONE1"));
    EXPECT_EQ(DisplayName(u"Serial1"), u"COM1:");
    // An adapter may not take over another driver's key.
    EXPECT_TRUE(AddTestAdapter("Serial1", "Impostor"));
    EXPECT_EQ(DisplayName(u"Serial1"), u"COM1:");
    NdisStop();
    EXPECT_EQ(DisplayName(u"Serial1"), u"COM1:");
}

} // namespace
} // namespace quillet::testing
