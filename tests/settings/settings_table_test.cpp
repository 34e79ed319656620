#include "app/settings/settings_cipher.h"
#include "app/settings/settings_errors.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "tests/settings/temp_folders.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace quillet {
namespace {

using namespace settings;

class SettingsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::uint8_t material[16] = {0xC0, 0xFF, 0xEE};
        ASSERT_TRUE(cipher_.SetKeyMaterial(material, 16));
        ASSERT_TRUE(cipher_.DeriveKey());
        ASSERT_TRUE(store_.AttachCipher(&cipher_));
    }

    testing::TempFolders folders_;
    std::filesystem::path path_ = folders_.File("quillppccfg.dat");
    const std::u16string install_ = u"/opt/quillet/bin/";
    SettingsCipher cipher_;
    SettingsStore store_{testing::StoreName()};
};

TEST_F(SettingsTableTest, DefaultsAsWritten) {
    ASSERT_EQ(*LoadOrWriteDefaults(store_, path_, install_), SettingsStartup::DefaultsWritten);
    EXPECT_TRUE(store_.AutoSaveEnabled());
    EXPECT_EQ(store_.SectionNames(), (std::vector<std::string>{"BASIC", "FILTER", "OPTIONS"}));
    EXPECT_EQ(store_.KeyNames(kBasic).size() + store_.KeyNames(kOptions).size() +
                  store_.KeyNames(kFilter).size(),
              21u);
    // The names belong to the file format, so they are spelled out here rather than
    // taken from the constants the program uses.
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(store_.KeyNames("BASIC")),
              (std::vector<std::string>{"InstallDir", "Version"}));
    EXPECT_EQ(sorted(store_.KeyNames("OPTIONS")),
              (std::vector<std::string>{"AdapterDescription", "AdapterName", "ClearViewOnStart",
                                        "DefaultAdapter", "FilterEnabled", "MaxLogFileSize",
                                        "MaxPacketSize", "MaxPacketsInMem", "PromiscuousMode",
                                        "SoundsEnabled"}));
    EXPECT_EQ(sorted(store_.KeyNames("FILTER")),
              (std::vector<std::string>{"FilterExpression", "LastFilter1", "LastFilter2",
                                        "LastFilterCnd1", "LastFilterCnd2", "LastFilterIs1",
                                        "LastFilterIs2", "LastFilterSecond", "LastFilterType"}));

    struct Int {
        std::string_view section, key;
        std::int32_t value;
    } ints[] = {
        {kOptions, kClearViewOnStart, 1}, {kOptions, kPromiscuousMode, 0},
        {kOptions, kSoundsEnabled, 1},    {kOptions, kFilterEnabled, 0},
        {kOptions, kDefaultAdapter, 0},   {kOptions, kMaxPacketsInMem, 1000},
        {kOptions, kMaxPacketSize, 1536}, {kOptions, kMaxLogFileSize, 500},
        {kFilter, kLastFilterType, -1},   {kFilter, kLastFilterCnd1, -1},
        {kFilter, kLastFilterIs1, -1},    {kFilter, kLastFilterSecond, -1},
        {kFilter, kLastFilterCnd2, -1},   {kFilter, kLastFilterIs2, -1},
    };
    for (const Int& i : ints) {
        auto value = store_.ReadValue(i.section, i.key);
        ASSERT_TRUE(value) << i.key;
        EXPECT_EQ(value->type, kSettingsInteger) << i.key;
        EXPECT_EQ(value->bytes.size(), 4u) << i.key;
        EXPECT_EQ(*store_.GetInt32(i.section, i.key), i.value) << i.key;
    }
    using Bytes = std::vector<std::uint8_t>;
    struct Str {
        std::string_view section, key;
        Bytes bytes;
    } strs[] = {
        {kBasic, kVersion, {'2', '.', '2', '1', 0}},
        {kOptions, kAdapterName, {' ', 0, 0, 0}},
        {kOptions, kAdapterDescription, {' ', 0, 0, 0}},
        {kFilter, kLastFilter1, {}},
        {kFilter, kLastFilter2, {}},
        {kFilter, kFilterExpression, {}},
    };
    for (const Str& s : strs) {
        auto value = store_.ReadValue(s.section, s.key);
        ASSERT_TRUE(value) << s.key;
        EXPECT_EQ(value->type, kSettingsString) << s.key;
        EXPECT_EQ(value->bytes, s.bytes) << s.key;
    }
    EXPECT_EQ(*store_.GetText16(kBasic, kInstallDir), install_);
    EXPECT_EQ(store_.ReadValue(kBasic, kInstallDir)->bytes.size(), 2 * install_.size());

    // The body sizes of the default settings, plain and enciphered.
    const std::uint64_t plain = 36 * 3 + 40 * 21 + 5 + 2 * install_.size() + 4 + 4 + 4 * 14;
    EXPECT_EQ(store_.BodySize(), plain);
    EXPECT_EQ(std::filesystem::file_size(path_), 16 + (plain / 8 + 1) * 8);
}

TEST_F(SettingsTableTest, ExistingFileIsLoadedWithItsValues) {
    ASSERT_TRUE(WriteDefaultSettings(store_, path_, install_));
    ASSERT_TRUE(store_.SetInt32(kOptions, kMaxPacketsInMem, 250)); // saved automatically

    SettingsStore next(testing::StoreName() + "next");
    ASSERT_TRUE(next.AttachCipher(&cipher_));
    ASSERT_EQ(*LoadOrWriteDefaults(next, path_, u"/elsewhere/"), SettingsStartup::Loaded);
    EXPECT_TRUE(next.AutoSaveEnabled());
    EXPECT_EQ(*next.GetInt32(kOptions, kMaxPacketsInMem), 250);
    EXPECT_EQ(*next.GetText16(kBasic, kInstallDir), install_);
}

// Whatever is at the path, a file that does not load is replaced by the
// defaults, and the replacement loads.
TEST_F(SettingsTableTest, DamagedOrForeignFileIsReplacedByTheDefaults) {
    ASSERT_TRUE(WriteDefaultSettings(store_, path_, install_));
    const auto good = testing::ReadBytes(path_);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"foreign", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"signature",
         [&] {
             auto b = good;
             b[0] = 0;
             return b;
         }()},
        {"body cut",
         [&] {
             auto b = good;
             b.resize(b.size() - 8);
             return b;
         }()},
        {"body damaged",
         [&] {
             auto b = good;
             b[40] ^= 0xFF;
             b[b.size() - 1] ^= 0x55;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        testing::WriteBytes(path_, c.file);
        SettingsStore store(testing::StoreName() + c.name);
        ASSERT_TRUE(store.AttachCipher(&cipher_));
        // A stale section must not survive into the defaults.
        ASSERT_TRUE(store.AddSection("STALE"));
        ASSERT_EQ(*LoadOrWriteDefaults(store, path_, install_), SettingsStartup::DefaultsWritten)
            << c.name;
        EXPECT_EQ(store.SectionNames(), (std::vector<std::string>{"BASIC", "FILTER", "OPTIONS"}));
        EXPECT_EQ(testing::ReadBytes(path_), good) << c.name;
    }
}

TEST_F(SettingsTableTest, FileWithoutTheCipherOrWithAnotherKey) {
    ASSERT_TRUE(WriteDefaultSettings(store_, path_, install_));
    ASSERT_TRUE(store_.SetInt32(kOptions, kSoundsEnabled, 0));

    SettingsCipher other;
    const std::uint8_t material[16] = {0xC0, 0xFF, 0xEF};
    ASSERT_TRUE(other.SetKeyMaterial(material, 16));
    ASSERT_TRUE(other.DeriveKey());
    SettingsStore next(testing::StoreName() + "next");
    ASSERT_TRUE(next.AttachCipher(&other));
    ASSERT_EQ(*LoadOrWriteDefaults(next, path_, install_), SettingsStartup::DefaultsWritten);
    EXPECT_EQ(*next.GetInt32(kOptions, kSoundsEnabled), 1);

    // A store without a cipher cannot read the enciphered file either, and
    // writes its defaults in the clear.
    ASSERT_TRUE(store_.SetInt32(kOptions, kSoundsEnabled, 0));
    SettingsStore plain(testing::StoreName() + "plain");
    ASSERT_EQ(*LoadOrWriteDefaults(plain, path_, install_), SettingsStartup::DefaultsWritten);
    EXPECT_EQ(*plain.GetInt32(kOptions, kSoundsEnabled), 1);
    EXPECT_EQ(testing::ReadBytes(path_)[8], 0);
}

TEST_F(SettingsTableTest, DefaultsThatCannotBeSaved) {
    const auto path = folders_.File("missing-folder/quillppccfg.dat");
    auto started = LoadOrWriteDefaults(store_, path, install_);
    EXPECT_EQ(started.ErrorCode(), settings_error::kFileMissing);
    // The defaults are in memory and automatic saving is on, as at every start.
    EXPECT_EQ(*store_.GetInt32(kOptions, kMaxPacketSize), 1536);
    EXPECT_TRUE(store_.AutoSaveEnabled());
}

TEST_F(SettingsTableTest, SettingsFilePathAndProgramFolder) {
    auto path = SettingsFilePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folders_.File("config") / "quillet" / "quillppccfg.dat");

    const std::u16string folder = ProgramFolderText();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    EXPECT_EQ(folder.front(), u'/');
}

} // namespace
} // namespace quillet
