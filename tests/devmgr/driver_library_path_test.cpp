#include "platform/devmgr/driver_library_path.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quillet::devmgr {
namespace {

TEST(DriverLibraryPathTest, DllNamesBecomeSharedLibraryNamesAndPathsAreRefused) {
    struct Case {
        std::u16string value;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {u"quilldrv.dll", "libquilldrv.so"},
        {u"QUILLDRV.DLL", "libQUILLDRV.so"},
        {u"libquilldrv.dll", "libquilldrv.so"},
        {u"libquilldrv.so", "libquilldrv.so"},
        {u"", std::nullopt},
        {u".dll", std::nullopt},
        {u"..", std::nullopt},
        {u"../evil.dll", std::nullopt},
        {u"/tmp/evil.so", std::nullopt},
        {u"Windows\\quilldrv.dll", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverLibraryFileName(c.value), c.file);
}

TEST(DriverLibraryPathTest, SearchesAddedFoldersTheProgramsFolderAndTheBuildTree) {
    const auto before = DriverSearchFolders();
    // The test program lives next to the test driver.
    EXPECT_EQ(ResolveDriverLibrary(u"tstdrv.dll"), std::filesystem::path(TEST_DRIVER_PATH));
    EXPECT_EQ(ResolveDriverLibrary(u"nosuchdrv.dll"), std::nullopt);
    AddDriverSearchFolder("/nonexistent-folder");
    const auto after = DriverSearchFolders();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "/nonexistent-folder"), 1);
    bool buildTree = false;
    for (const auto& folder : after)
        buildTree = buildTree || folder.filename() == "driver";
    EXPECT_TRUE(buildTree);
}

} // namespace
} // namespace quillet::devmgr
