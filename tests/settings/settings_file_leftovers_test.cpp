// Saves that were killed half-way, and settings files that are symbolic links.

#include "app/settings/settings_errors.h"
#include "app/settings/settings_store.h"
#include "tests/settings/temp_folders.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillet {
namespace {

using namespace settings_error;
namespace fs = std::filesystem;

void Fill(SettingsStore& store, std::size_t bigBytes = 0) {
    ASSERT_TRUE(store.AddSection("BASIC"));
    ASSERT_TRUE(store.AddKey("Version", kSettingsString, 5, "2.21"));
    if (bigBytes > 0) {
        const std::vector<std::uint8_t> big(bigBytes, 0x42);
        ASSERT_TRUE(store.AddKey("Big", kSettingsString, static_cast<std::uint32_t>(big.size()),
                                 big.data()));
    }
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a save killed between creating its temporary and renaming it leaves.
fs::path LeaveTemporary(const fs::path& file) {
    std::string name = file.string() + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "half", 4), 4);
    ::close(fd);
    return name;
}

class SettingsLeftoversTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs the operation the parameter names on the settings file.
    Result<void> SaveOrLoad(SettingsStore& store, const fs::path& path) {
        return GetParam() ? store.Save(path) : store.Load(path, false);
    }

    testing::TempFolders folders;
    fs::path folder = folders.File("cfg");
    fs::path path = folder / "quillppccfg.dat";
};

// The next save or load removes every temporary of the settings file nobody
// holds, and nothing else: names that only look alike, another file's
// temporaries and a temporary a running save holds stay.
TEST_P(SettingsLeftoversTest, RemovesTheFilesTemporariesAndNothingElse) {
    fs::create_directories(folder);
    SettingsStore store(testing::StoreName());
    Fill(store);
    ASSERT_TRUE(store.Save(path));
    const fs::path stale1 = LeaveTemporary(path);
    const fs::path stale2 = LeaveTemporary(path);
    const std::vector<std::string> others = {
        "quillppccfg.dat.bak",     "quillppccfg.dat.ABCDE",  "quillppccfg.dat.ABCDEFG",
        "quillppccfg.dat.ABC-EF",  "quillppccfg.datXABCDEF", "other.dat.ABCDEF",
        "xquillppccfg.dat.ABCDEF",
    };
    for (const std::string& name : others)
        testing::WriteBytes(folder / name, {1, 2, 3});
    fs::create_directory(folder / "quillppccfg.dat.DIRDIR");
    fs::create_symlink(folders.File("elsewhere"), folder / "quillppccfg.dat.LINKED");
    testing::WriteBytes(folders.File("elsewhere"), {7});

    std::string heldName = path.string() + ".XXXXXX";
    const int held = ::mkostemp(heldName.data(), O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    SettingsStore next(testing::StoreName() + "next");
    Fill(next);
    ASSERT_TRUE(SaveOrLoad(next, path));
    ::close(held);

    std::vector<std::string> expected = others;
    expected.push_back("quillppccfg.dat");
    expected.push_back("quillppccfg.dat.LINKED");
    expected.push_back(fs::path(heldName).filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
    EXPECT_FALSE(fs::exists(stale1));
    EXPECT_FALSE(fs::exists(stale2));
    EXPECT_TRUE(fs::is_directory(folder / "quillppccfg.dat.DIRDIR"));
    EXPECT_EQ(testing::ReadBytes(folders.File("elsewhere")), std::vector<std::uint8_t>{7});
}

// Real kills: a child saves a large store again and again and is killed while
// a temporary of its is on disk, until a kill leaves one behind; the next save
// or load removes it.
TEST_P(SettingsLeftoversTest, TemporariesOfKilledSavesGoAtTheNextSaveOrLoad) {
    fs::create_directories(folder);
    {
        SettingsStore first(testing::StoreName() + "first");
        Fill(first);
        ASSERT_TRUE(first.Save(path));
    }
    bool leftBehind = false;
    for (int attempt = 0; attempt < 200 && !leftBehind; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsStore store(testing::StoreName() + "child", false);
            Fill(store, 1 << 20);
            for (;;)
                (void)store.Save(path);
        }
        // Kill the child as soon as one of its temporaries is there.
        bool seen = false;
        for (int look = 0; look < 100000 && !seen; ++look) {
            for (const std::string& name : Names(folder))
                seen = seen || name.size() == std::string("quillppccfg.dat.XXXXXX").size();
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (Names(folder) != std::vector<std::string>{"quillppccfg.dat"})
            leftBehind = true;
    }
    ASSERT_TRUE(leftBehind) << "no kill landed inside a save";

    SettingsStore store(testing::StoreName());
    Fill(store);
    ASSERT_TRUE(SaveOrLoad(store, path));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"quillppccfg.dat"});
}

INSTANTIATE_TEST_SUITE_P(Operations, SettingsLeftoversTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Save" : "Load"; });

// A settings file reached through symbolic links: the save replaces the file at
// the end of the chain and every link stays a link; loading reads it back.
TEST(SettingsLinkedFile, SaveWritesThroughTheLinks) {
    testing::TempFolders folders;
    const fs::path real = folders.File("real");
    fs::create_directories(real);
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links; // link -> target, in order
        std::string linkedFile; // what the settings path finally names, relative to the root
    } cases[] = {
        {"absolute", {{"a.dat", (real / "a.dat").string()}}, "real/a.dat"},
        {"relative", {{"b.dat", "real/b.dat"}}, "real/b.dat"},
        {"chain", {{"c.dat", "c2.dat"}, {"c2.dat", "real/c.dat"}}, "real/c.dat"},
        {"target not there yet", {{"d.dat", "real/new.dat"}}, "real/new.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& [link, target] : c.links)
            fs::create_symlink(target, folders.File(link));
        const fs::path path = folders.File(c.links.front().first);
        const fs::path file = folders.File(c.linkedFile);
        if (std::string(c.label) != "target not there yet")
            testing::WriteBytes(file, {0});

        SettingsStore store(testing::StoreName() + c.links.front().first);
        Fill(store);
        ASSERT_TRUE(store.Save(path));
        ASSERT_TRUE(store.Save(path)); // the second save replaces a file that is there
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(folders.File(link))) << link;
            EXPECT_EQ(fs::read_symlink(folders.File(link)), fs::path(target)) << link;
        }
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        SettingsStore reread(testing::StoreName() + c.links.front().first + "reread");
        ASSERT_TRUE(reread.Load(path, false));
        const auto version = reread.ReadValue("BASIC", "Version");
        ASSERT_TRUE(version);
        EXPECT_EQ(version->bytes, (std::vector<std::uint8_t>{'2', '.', '2', '1', 0}));
    }
}

// A link that leads back to itself is refused without writing anything.
TEST(SettingsLinkedFile, LinkLoopIsRefused) {
    testing::TempFolders folders;
    fs::create_symlink("loop2.dat", folders.File("loop1.dat"));
    fs::create_symlink("loop1.dat", folders.File("loop2.dat"));
    SettingsStore store(testing::StoreName());
    Fill(store);
    const Result<void> saved = store.Save(folders.File("loop1.dat"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.ErrorCode(), kBadFileName);
    EXPECT_EQ(store.LastError().system, static_cast<std::uint32_t>(ELOOP));
    EXPECT_TRUE(fs::is_symlink(folders.File("loop1.dat")));
    EXPECT_TRUE(fs::is_symlink(folders.File("loop2.dat")));
}

} // namespace
} // namespace quillet
