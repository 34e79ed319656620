#include "platform/registry/registry.h"
#include "quillutl/driver_activation.h"
#include "tests/kernel/temp_folders.h"
#include "tests/support/fake_capture_library.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using registry::DwordBytes;
using registry::SzBytes;
using registry::ValueType;

class DriverActivationTest : public ::testing::Test {
protected:
    static registry::RegistryKey BuiltIn() {
        return registry::CreateKey(kDriverBuiltInKey).Value();
    }

    static void AddActive(std::u16string_view sub, std::u16string_view name, std::uint32_t hnd) {
        auto key =
            registry::CreateKey(std::u16string(kDriversActiveKey) + u"\\" + std::u16string(sub))
                .Value();
        ASSERT_TRUE(key.SetValue(u"Name", ValueType::Sz, SzBytes(name)));
        ASSERT_TRUE(key.SetValue(u"Hnd", ValueType::Dword, DwordBytes(hnd)));
    }

    void ActiveAlready() {
        library_.loadOk = false;
        library_.loadError = quillutl::kPacketErrorDriverActive;
    }

    quillet::testing::TempFolders folders_;
    quillet::testing::FakeCaptureLibrary library_;
    bool loaded_ = false;
};

TEST_F(DriverActivationTest, RegistrationIsWrittenWithTheTablesBytes) {
    RegisterDriver();
    const auto values = BuiltIn().Values().Value();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, u"Dll");
    EXPECT_EQ(values[0].data.size(), 26u);
    EXPECT_EQ(values[1].name, u"Prefix");
    EXPECT_EQ(values[1].data.size(), 8u);
    EXPECT_EQ(values[2].name, u"Index");
    EXPECT_EQ(values[2].type, ValueType::Dword);
    EXPECT_EQ(values[2].data, DwordBytes(0));
}

TEST_F(DriverActivationTest, RegistrationIsWrittenOnlyWhereTheDataAreMissing) {
    struct Case {
        const char* what;
        std::vector<registry::RegistryValue> before;
        std::vector<std::u16string> namesAfter;
    };
    const Case cases[] = {
        {"complete registration stays as it is",
         {{u"Dll", ValueType::Sz, SzBytes(u"quilldrv.dll")},
          {u"Prefix", ValueType::Sz, SzBytes(u"QLT")},
          {u"Index", ValueType::Dword, DwordBytes(0)}},
         {u"Dll", u"Prefix", u"Index"}},
        {"another prefix gets Prefix rewritten",
         {{u"Dll", ValueType::Sz, SzBytes(u"quilldrv.dll")},
          {u"Prefix", ValueType::Sz, SzBytes(u"XYZ")},
          {u"Index", ValueType::Dword, DwordBytes(0)}},
         {u"Dll", u"Prefix", u"Index"}},
        {"another dword with data 0 stands for Index",
         {{u"Dll", ValueType::Sz, SzBytes(u"quilldrv.dll")},
          {u"Prefix", ValueType::Sz, SzBytes(u"QLT")},
          {u"Order", ValueType::Dword, DwordBytes(0)}},
         {u"Dll", u"Prefix", u"Order"}},
        {"names are not compared, only type and data",
         {{u"Library", ValueType::Sz, SzBytes(u"quilldrv.dll")}},
         {u"Library", u"Prefix", u"Index"}},
    };
    for (const auto& c : cases) {
        (void)registry::DeleteKey(kDriverBuiltInKey);
        auto key = BuiltIn();
        for (const auto& v : c.before)
            ASSERT_TRUE(key.SetValue(v.name, v.type, v.data));
        RegisterDriver();
        std::vector<std::u16string> names;
        const auto after = key.Values().Value();
        for (const auto& v : after)
            names.push_back(v.name);
        EXPECT_EQ(names, c.namesAfter) << c.what;
        EXPECT_EQ(key.QuerySz(u"Prefix").value_or(u"QLT"), u"QLT") << c.what;
    }
}

TEST_F(DriverActivationTest, LoadSetsTheFlagAndReleaseUnloads) {
    EXPECT_TRUE(ActivateDriver(library_, loaded_));
    EXPECT_TRUE(loaded_);
    EXPECT_EQ(library_.loads.load(), 1);
    EXPECT_TRUE(library_.Attached().empty());
    EXPECT_TRUE(BuiltIn().QuerySz(u"Dll"));
    EXPECT_TRUE(ReleaseDriver(library_, loaded_));
    EXPECT_FALSE(loaded_);
    EXPECT_EQ(library_.unloads.load(), 1);
    EXPECT_TRUE(ReleaseDriver(library_, loaded_));
    EXPECT_EQ(library_.unloads.load(), 1);
}

TEST_F(DriverActivationTest, OtherLoadFailuresFailWithoutLookingForTheActiveKey) {
    library_.loadOk = false;
    library_.loadError = 126;
    AddActive(u"01", u"QLT0:", 7);
    EXPECT_FALSE(ActivateDriver(library_, loaded_));
    EXPECT_EQ(library_.PacketGetLastError(), 126u);
    EXPECT_TRUE(library_.Attached().empty());
}

TEST_F(DriverActivationTest, ActiveDriverIsAttachedThroughTheFirstMatchingKeyIgnoringCase) {
    ActiveAlready();
    AddActive(u"12", u"QLT0:", 1200);
    AddActive(u"07", u"qlt0:", 700); // letter case differs: no match
    AddActive(u"05", u"QLT0:", 500);
    AddActive(u"03", u"QLT1:", 300);
    EXPECT_TRUE(ActivateDriver(library_, loaded_));
    EXPECT_EQ(library_.Attached(), std::vector<std::uint32_t>{500});
    EXPECT_TRUE(loaded_);
}

TEST_F(DriverActivationTest, KeyWithoutHndAttachesWithZero) {
    ActiveAlready();
    auto key = registry::CreateKey(u"Drivers\\Active\\02").Value();
    ASSERT_TRUE(key.SetValue(u"Name", ValueType::Sz, SzBytes(u"QLT0:")));
    EXPECT_TRUE(ActivateDriver(library_, loaded_));
    EXPECT_EQ(library_.Attached(), std::vector<std::uint32_t>{0});
}

TEST_F(DriverActivationTest, ActiveDriverWithoutUsableKeyFailsWith2404) {
    ActiveAlready();
    EXPECT_FALSE(ActivateDriver(library_, loaded_)); // no "Drivers\Active" at all
    EXPECT_EQ(library_.PacketGetLastError(), quillutl::kPacketErrorDriverActive);
    EXPECT_FALSE(registry::OpenKey(kDriversActiveKey)); // and it is not created
    AddActive(u"01", u"COM1:", 1);
    EXPECT_FALSE(ActivateDriver(library_, loaded_));
    // "Name" of the wrong type does not match either.
    auto key = registry::CreateKey(u"Drivers\\Active\\02").Value();
    ASSERT_TRUE(key.SetValue(u"Name", ValueType::Binary, SzBytes(u"QLT0:")));
    EXPECT_FALSE(ActivateDriver(library_, loaded_));
    EXPECT_TRUE(library_.Attached().empty());
    EXPECT_FALSE(loaded_);
}

TEST_F(DriverActivationTest, FailedAttachStillSucceedsButLeavesTheDriverAtExit) {
    ActiveAlready();
    library_.attachOk = false;
    AddActive(u"01", u"QLT0:", 9);
    EXPECT_TRUE(ActivateDriver(library_, loaded_));
    EXPECT_FALSE(loaded_);
    EXPECT_TRUE(ReleaseDriver(library_, loaded_));
    EXPECT_EQ(library_.unloads.load(), 0);
}

} // namespace
} // namespace quillet
