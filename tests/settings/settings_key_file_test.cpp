#include "app/settings/settings_errors.h"
#include "app/settings/settings_key_file.h"
#include "tests/settings/temp_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillet {
namespace {

using namespace settings_error;

TEST(SettingsKeyFile, CreatedOnceWithModeOwnerOnly) {
    testing::TempFolders folders;
    auto path = SettingsKeyFilePath();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folders.File("config") / "quillet" / "quillppccfg.key");

    auto first = GetOrCreateSettingsKey();
    ASSERT_TRUE(first) << first.ErrorCode();
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 16);
    EXPECT_EQ(testing::ReadBytes(*path), std::vector<std::uint8_t>(first->begin(), first->end()));

    auto again = GetOrCreateSettingsKey();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);

    // Another folder, another random key.
    testing::TempFolders elsewhere;
    auto other = GetOrCreateSettingsKey();
    ASSERT_TRUE(other);
    EXPECT_NE(*other, *first);
}

TEST(SettingsKeyFile, RefusesFilesThatAreNotPrivateOrNotAKey) {
    testing::TempFolders folders;
    const auto path = folders.File("settings.key");
    const std::vector<std::uint8_t> key(16, 0x42);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::filesystem::perms mode;
        std::uint32_t error;
    } cases[] = {
        {"private", key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
         0},
        {"group readable", key,
         std::filesystem::perms::owner_read | std::filesystem::perms::group_read, kKeyFileExposed},
        {"world writable", key,
         std::filesystem::perms::owner_read | std::filesystem::perms::others_write,
         kKeyFileExposed},
        {"short", std::vector<std::uint8_t>(15, 1), std::filesystem::perms::owner_read,
         kReadFailed},
        {"long", std::vector<std::uint8_t>(17, 1), std::filesystem::perms::owner_read, kReadFailed},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        testing::WriteBytes(path, c.bytes);
        std::filesystem::permissions(path, c.mode);
        auto got = GetOrCreateSettingsKey(path);
        EXPECT_EQ(got.ErrorCode(), c.error) << c.name;
        if (got) {
            EXPECT_EQ(std::vector<std::uint8_t>(got->begin(), got->end()), key);
        }
    }

    // A link to someone else's key is not followed.
    std::filesystem::remove(path);
    const auto target = folders.File("target.key");
    testing::WriteBytes(target, key);
    std::filesystem::permissions(target, std::filesystem::perms::owner_read);
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(GetOrCreateSettingsKey(path).ErrorCode(), kKeyFileExposed);
    EXPECT_NE(SettingsKeyErrorText(kKeyFileExposed, path).find(path.string()), std::string::npos);

    // A folder without room for the file.
    EXPECT_EQ(GetOrCreateSettingsKey(folders.File("none/settings.key")).ErrorCode(), kFileMissing);
}

} // namespace
} // namespace quillet
