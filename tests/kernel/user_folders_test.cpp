#include "platform/kernel/user_folders.h"
#include "tests/kernel/temp_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillet {
namespace {

TEST(UserFoldersTest, XdgFoldersGetOurSubfolderWithMode0700) {
    testing::TempFolders folders;
    EXPECT_EQ(ConfigFolder(), folders.ConfigHome() / "quillet");
    EXPECT_EQ(StateFolder(), folders.StateHome() / "quillet");
    EXPECT_EQ(RuntimeFolder(), folders.RuntimeHome() / "quillet");
    struct stat st {};
    ASSERT_EQ(stat(RuntimeFolder()->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(UserFoldersTest, FallsBackToHomeWithoutXdgVariables) {
    testing::TempFolders folders;
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", folders.Root().c_str(), 1);
    EXPECT_EQ(ConfigFolder(), folders.Root() / ".config" / "quillet");
    EXPECT_EQ(StateFolder(), folders.Root() / ".local" / "state" / "quillet");
    EXPECT_EQ(DocumentsFolder(), folders.Root());
    std::filesystem::create_directories(folders.Root() / "Documents");
    EXPECT_EQ(DocumentsFolder(), folders.Root() / "Documents");
    std::filesystem::create_directories(folders.Root() / "Docs");
    std::filesystem::create_directories(folders.Root() / ".config");
    FILE* f = fopen((folders.Root() / ".config" / "user-dirs.dirs").c_str(), "w");
    fputs("# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", f);
    fclose(f);
    EXPECT_EQ(DocumentsFolder(), folders.Root() / "Docs");
}

// Given bases take the place of their variables, each on its own; giving the
// returned ones back puts the variables in charge again.
TEST(UserFoldersTest, GivenBasesTakeThePlaceOfTheirVariables) {
    testing::TempFolders folders;
    const std::filesystem::path given = folders.Root() / "given";
    const UserFolderBases before = SetUserFolderBases({given / "config", {}, given / "runtime"});
    EXPECT_TRUE(before.config.empty() && before.state.empty() && before.runtime.empty());
    EXPECT_EQ(ConfigFolder(), given / "config" / "quillet");
    EXPECT_EQ(StateFolder(), folders.StateHome() / "quillet");
    EXPECT_EQ(RuntimeFolder(), given / "runtime" / "quillet");
    struct stat st {};
    ASSERT_EQ(stat(RuntimeFolder()->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const UserFolderBases replaced = SetUserFolderBases(before);
    EXPECT_EQ(replaced.config, given / "config");
    EXPECT_EQ(replaced.runtime, given / "runtime");
    EXPECT_EQ(ConfigFolder(), folders.ConfigHome() / "quillet");
    EXPECT_EQ(RuntimeFolder(), folders.RuntimeHome() / "quillet");
}

TEST(UserFoldersTest, RelativeXdgValuesAreIgnored) {
    testing::TempFolders folders;
    setenv("HOME", folders.Root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(ConfigFolder(), folders.Root() / ".config" / "quillet");
}

TEST(UserFoldersTest, RuntimeFolderOpenToOthersIsMadePrivate) {
    testing::TempFolders folders;
    const auto folder = folders.RuntimeHome() / "quillet";
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0777);
    ASSERT_EQ(RuntimeFolder(), folder);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
} // namespace quillet
