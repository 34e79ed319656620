#include "abi/control_codes.h"
#include "driver/adapter_list.h"
#include "platform/kernel/last_error.h"
#include "platform/registry/registry.h"
#include "tests/driver/driver_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet::driver {
namespace {

AdapterList Adapters() {
    AdapterList list;
    list.emplace_back(u"eth0", u"Ethernet adapter");
    list.emplace_back(u"wl0", u"Wi-Fi");  // 5 characters: name alone
    list.emplace_back(u"wl1", u"Wi-Fi6"); // 6 characters: with the description
    list.emplace_back(u"x", u"");
    return list;
}

struct NamesCase {
    std::uint32_t capacity;
    std::u16string expected; // the units written, the final terminator included
};

TEST(AdapterNames, EntriesFitWithTheirTerminatorAndTheListsFinalOne) {
    const std::u16string all = std::u16string(u"Ethernet adapter|eth0\0wl0\0Wi-Fi6|wl1\0x\0", 39);
    const std::u16string first = std::u16string(u"Ethernet adapter|eth0\0", 22);
    const NamesCase cases[] = {
        {1000, all + u'\0'},
        {static_cast<std::uint32_t>(all.size() + 1), all + u'\0'},
        {static_cast<std::uint32_t>(all.size()), all.substr(0, all.size() - 2) + u'\0'},
        {static_cast<std::uint32_t>(first.size() + 1), first + u'\0'},
        {static_cast<std::uint32_t>(first.size()), std::u16string(1, u'\0')},
        {1, std::u16string(1, u'\0')},
    };
    for (const NamesCase& c : cases) {
        std::u16string out(c.capacity + 4, u'#');
        const std::uint32_t count = WriteAdapterNames(Adapters(), out.data(), c.capacity);
        EXPECT_EQ(count, c.expected.size() - 1) << c.capacity;
        EXPECT_EQ(out.substr(0, c.expected.size()), c.expected) << c.capacity;
        EXPECT_EQ(out.substr(c.capacity), std::u16string(4, u'#')) << c.capacity;
    }
}

TEST(AdapterNames, NoBufferOrNoCapacityWritesNothing) {
    std::u16string out(4, u'#');
    EXPECT_EQ(WriteAdapterNames(Adapters(), nullptr, 100), 0u);
    EXPECT_EQ(WriteAdapterNames(Adapters(), out.data(), 0), 0u);
    EXPECT_EQ(out, u"####");
}

TEST(AdapterLookup, ComparesUnitByUnit) {
    AdapterList list = Adapters();
    list.emplace_back(u"eth0", u"A second eth0");
    EXPECT_EQ(FindAdapter(list, u"eth0"), &list[0]);
    EXPECT_EQ(FindAdapter(list, u"x"), &list[3]);
    EXPECT_EQ(FindAdapter(list, u"ETH0"), nullptr);
    EXPECT_EQ(FindAdapter(list, u"eth"), nullptr);
    EXPECT_EQ(FindAdapter(list, u""), nullptr);
}

TEST(AdapterEntry, CutsTextsToTheirFieldsAndNamesTheNdisString) {
    AdapterEntry entry(std::u16string(40, u'n'), std::u16string(70, u'd'));
    EXPECT_EQ(entry.Name(), std::u16string(31, u'n'));
    EXPECT_EQ(entry.Description(), std::u16string(63, u'd'));
    const NdisString s = entry.NdisName();
    EXPECT_EQ(s.length, 62);
    EXPECT_EQ(s.maximumLength, 64);
    EXPECT_EQ(s.buffer[31], u'\0');
}

class AdapterListFromRegistry : public ::testing::Test {
protected:
    void TearDown() override { (void)registry::DeleteKey(u"Comm"); }

    static void Adapter(std::u16string_view key, const std::u16string* displayName,
                        const std::vector<std::u16string>* route, bool linkage = true) {
        Result<registry::RegistryKey> k = registry::CreateKey(registry::JoinPath(u"Comm", key));
        ASSERT_TRUE(k.Ok());
        if (displayName) {
            ASSERT_TRUE(k->SetValue(u"DisplayName", registry::ValueType::Sz,
                                    registry::SzBytes(*displayName)));
        }
        if (!linkage)
            return;
        Result<registry::RegistryKey> l = k->CreateSubkey(u"Linkage");
        ASSERT_TRUE(l.Ok());
        if (route) {
            ASSERT_TRUE(l->SetValue(u"Route", registry::ValueType::MultiSz,
                                    registry::MultiSzBytes(*route)));
        }
    }

    testing::PrivateFolders folders_;
};

TEST_F(AdapterListFromRegistry, TakesRoutableSubkeysInOrder) {
    const std::u16string longName(40, u'N');
    const std::u16string longDescription(100, u'D');
    const std::vector<std::u16string> routeA = {longName, u"second"};
    const std::vector<std::u16string> routeB = {u"b0"};
    const std::vector<std::u16string> routeE = {u"e0"};
    const std::u16string dA = longDescription, dC = u"No linkage", dD = u"No route";
    Adapter(u"A", &dA, &routeA);
    Adapter(u"B", nullptr, &routeB);
    Adapter(u"C", &dC, nullptr, false);
    Adapter(u"D", &dD, nullptr);
    Adapter(u"E", &dD, &routeE);

    Result<AdapterList> list = BuildAdapterList();
    ASSERT_TRUE(list.Ok());
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].Name(), std::u16string(31, u'N'));
    EXPECT_EQ((*list)[0].Description(), std::u16string(63, u'D'));
    EXPECT_EQ((*list)[1].Name(), u"b0");
    EXPECT_EQ((*list)[1].Description(), u"");
    EXPECT_EQ((*list)[2].Name(), u"e0");
}

TEST_F(AdapterListFromRegistry, FailsWithBadNetNameWhenNoSubkeyIsRoutable) {
    const std::u16string d = u"No linkage";
    Adapter(u"C", &d, nullptr, false);
    SetLastError(0);
    Result<AdapterList> list = BuildAdapterList();
    ASSERT_FALSE(list.Ok());
    EXPECT_EQ(list.ErrorCode(), kErrorBadNetName);
    EXPECT_EQ(GetLastError(), kErrorBadNetName);
}

TEST_F(AdapterListFromRegistry, FailsWithoutComm) {
    (void)registry::DeleteKey(u"Comm");
    SetLastError(kErrorAlreadyExists); // as Init leaves it after finding the event
    Result<AdapterList> list = BuildAdapterList();
    ASSERT_FALSE(list.Ok());
    EXPECT_NE(list.ErrorCode(), kErrorBadNetName);
    // Init reports the last error: it must name the missing key, not the event.
    EXPECT_EQ(GetLastError(), list.ErrorCode());
}

} // namespace
} // namespace quillet::driver
