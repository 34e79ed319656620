#include "platform/kernel/error_codes.h"
#include "platform/registry/registry.h"
#include "tests/kernel/temp_folders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet::registry {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    quillet::testing::TempFolders folders_;
};

TEST_F(RegistryTest, CreateMakesMissingComponentsAndOpenFindsThemIgnoringCase) {
    auto created = CreateKey(u"Drivers\\BuiltIn\\QLT");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Path(), u"Drivers\\BuiltIn\\QLT");
    auto opened = OpenKey(u"drivers\\BUILTIN\\qlt");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Path(), u"Drivers\\BuiltIn\\QLT"); // stored case
    auto again = CreateKey(u"DRIVERS\\builtin");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->SubkeyNames().Value(), std::vector<std::u16string>{u"QLT"});
}

TEST_F(RegistryTest, OpenOfMissingOrMalformedPathFails) {
    struct Case {
        std::u16string path;
        std::uint32_t error;
    };
    const Case cases[] = {
        {u"Drivers\\Active", kErrorFileNotFound},
        {u"Drivers\\\\Active", kErrorInvalidParameter},
        {std::u16string(256, u'k'), kErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        auto key = OpenKey(c.path);
        EXPECT_FALSE(key);
        EXPECT_EQ(key.ErrorCode(), c.error);
    }
    EXPECT_TRUE(OpenKey(u"")); // HKEY_LOCAL_MACHINE itself
}

TEST_F(RegistryTest, ValuesKeepTypeBytesAndCreationOrder) {
    auto key = CreateKey(u"Drivers\\BuiltIn\\QLT").Value();
    ASSERT_TRUE(key.SetValue(u"Dll", ValueType::Sz, SzBytes(u"quilldrv.dll")));
    ASSERT_TRUE(key.SetValue(u"Prefix", ValueType::Sz, SzBytes(u"QLT")));
    ASSERT_TRUE(key.SetValue(u"Index", ValueType::Dword, DwordBytes(0)));
    ASSERT_TRUE(key.SetValue(u"Empty", ValueType::Binary, {}));
    // Rewriting keeps the place.
    ASSERT_TRUE(key.SetValue(u"Dll", ValueType::Sz, SzBytes(u"other.dll")));
    auto values = key.Values().Value();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].name, u"Dll");
    EXPECT_EQ(SzText(values[0].data), u"other.dll");
    EXPECT_EQ(values[1].name, u"Prefix");
    EXPECT_EQ(values[2].type, ValueType::Dword);
    EXPECT_TRUE(values[3].data.empty());
    EXPECT_EQ(key.EnumValue(1)->name, u"Prefix");
    EXPECT_EQ(key.EnumValue(4).ErrorCode(), kErrorNoMoreItems);
    EXPECT_EQ(key.QueryDword(u"Index"), 0u);
    EXPECT_EQ(key.QuerySz(u"Prefix"), u"QLT");
    EXPECT_EQ(key.QuerySz(u"Index"), std::nullopt); // wrong type
}

TEST_F(RegistryTest, ValueNamesCompareExactly) {
    auto key = CreateKey(u"Drivers\\Active\\05").Value();
    ASSERT_TRUE(key.SetValue(u"Name", ValueType::Sz, SzBytes(u"QLT0:")));
    EXPECT_EQ(key.QueryValue(u"name").ErrorCode(), kErrorFileNotFound);
    ASSERT_TRUE(key.SetValue(u"name", ValueType::Sz, SzBytes(u"x")));
    EXPECT_EQ(key.Values()->size(), 2u);
}

TEST_F(RegistryTest, NamesArePlainDataNotSql) {
    const std::u16string hostile = u"x'); DROP TABLE keys; --";
    auto key = CreateKey(hostile).Value();
    ASSERT_TRUE(key.SetValue(hostile, ValueType::Sz, SzBytes(hostile)));
    EXPECT_EQ(OpenKey(hostile)->QuerySz(hostile), hostile);
    EXPECT_TRUE(CreateKey(u"Comm"));
}

TEST_F(RegistryTest, SubkeysEnumerateInCreationOrder) {
    auto active = CreateKey(u"Drivers\\Active").Value();
    for (const char16_t* name : {u"12", u"05", u"Zeta", u"alpha"})
        ASSERT_TRUE(active.CreateSubkey(name));
    EXPECT_EQ(active.SubkeyNames().Value(),
              (std::vector<std::u16string>{u"12", u"05", u"Zeta", u"alpha"}));
    EXPECT_EQ(active.EnumSubkey(1).Value(), u"05");
    EXPECT_EQ(active.EnumSubkey(4).ErrorCode(), kErrorNoMoreItems);
}

TEST_F(RegistryTest, DeleteRemovesTheSubtreeAndOpenHandlesNotice) {
    auto deep = CreateKey(u"Comm\\eth0\\Linkage").Value();
    ASSERT_TRUE(deep.SetValue(u"Route", ValueType::MultiSz, MultiSzBytes({{u"eth0"}})));
    auto comm = OpenKey(u"Comm").Value();
    ASSERT_TRUE(comm.CreateSubkey(u"lo"));
    ASSERT_TRUE(comm.DeleteSubkey(u"ETH0"));
    EXPECT_EQ(OpenKey(u"Comm\\eth0\\Linkage").ErrorCode(), kErrorFileNotFound);
    EXPECT_EQ(deep.QueryValue(u"Route").ErrorCode(), kErrorKeyDeleted);
    EXPECT_EQ(comm.SubkeyNames().Value(), std::vector<std::u16string>{u"lo"});
    EXPECT_EQ(DeleteKey(u"Comm\\eth0").ErrorCode(), kErrorFileNotFound);
    EXPECT_EQ(DeleteKey(u"").ErrorCode(), kErrorInvalidParameter);
    // A key made again under the same name is a new, empty key.
    EXPECT_TRUE(CreateKey(u"Comm\\eth0\\Linkage")->Values()->empty());
}

TEST_F(RegistryTest, DeleteValue) {
    auto key = CreateKey(u"k").Value();
    ASSERT_TRUE(key.SetValue(u"v", ValueType::Dword, DwordBytes(1)));
    EXPECT_TRUE(key.DeleteValue(u"v"));
    EXPECT_EQ(key.DeleteValue(u"v").ErrorCode(), kErrorFileNotFound);
}

// A scratch registry (a capture stream's private folder) holds what is written
// for the process without a write-ahead log beside it; once the setting is
// off, the next folder's database is the durable kind again.
TEST_F(RegistryTest, AScratchDatabaseKeepsNoLogAndTheNextFolderIsDurable) {
    const auto log = [](const quillet::testing::PrivateFolders& f) {
        return std::filesystem::exists(f.StateHome() / "quillet" / "registry.db-wal");
    };
    SetScratchRegistry(true);
    {
        quillet::testing::PrivateFolders scratch;
        auto key = CreateKey(u"Scratch\\Key");
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetValue(u"v", ValueType::Dword, DwordBytes(7)).Ok());
        EXPECT_EQ(OpenKey(u"Scratch\\Key")->QueryDword(u"v"), 7u);
        EXPECT_FALSE(log(scratch));
        SetScratchRegistry(false);
    }
    ASSERT_TRUE(CreateKey(u"Durable"));
    EXPECT_TRUE(log(folders_));
    EXPECT_FALSE(OpenKey(u"Scratch"));
}

TEST_F(RegistryTest, SurvivesTheProcessAndIsSharedWithOthers) {
    // Several processes create keys and values in the same database at once.
    constexpr int kChildren = 4;
    pid_t pids[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        pids[i] = fork();
        if (pids[i] == 0) {
            bool ok = true;
            for (int n = 0; n < 25; ++n) {
                const std::u16string path =
                    u"Shared\\child" + std::u16string(1, static_cast<char16_t>(u'0' + i));
                auto key = CreateKey(path);
                ok = ok && key &&
                     key->SetValue(u"n" + std::u16string(1, static_cast<char16_t>(u'a' + n)),
                                   ValueType::Dword, DwordBytes(static_cast<std::uint32_t>(n)))
                         .Ok();
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto shared = OpenKey(u"Shared").Value();
    ASSERT_EQ(shared.SubkeyNames()->size(), static_cast<std::size_t>(kChildren));
    const auto names = shared.SubkeyNames().Value();
    for (const auto& name : names)
        EXPECT_EQ(shared.OpenSubkey(name)->Values()->size(), 25u);
}

} // namespace
} // namespace quillet::registry
