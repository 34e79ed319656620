#include "platform/devmgr/driver_library_path.h"
#include "tests/support/private_folders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

TEST(DriverLibraryPathTest, SearchesAddedFoldersTheProgramsFolderAndThePrivateLibraryFolder) {
    const auto before = DriverSearchFolders();
    // The test program lives next to the test driver.
    EXPECT_EQ(ResolveDriverLibrary(u"tstdrv.dll"), std::filesystem::path(TEST_DRIVER_PATH));
    EXPECT_EQ(ResolveDriverLibrary(u"nosuchdrv.dll"), std::nullopt);
    AddDriverSearchFolder("/nonexistent-folder");
    const auto after = DriverSearchFolders();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "/nonexistent-folder"), 1);
    // The folder the device manager was loaded from, where the driver is
    // installed beside it (and built beside it in the build tree).
    bool privateFolder = false;
    for (const auto& folder : after)
        privateFolder = privateFolder || std::filesystem::exists(folder / "libquillet_devmgr.so");
    EXPECT_TRUE(privateFolder);
}

TEST(DriverLibraryPathTest, EnvironmentNamesAFolderSearchedBeforeTheInstalledOnes) {
    testing::PrivateFolders folders;
    const auto driver = folders.File("libenvdrv.so");
    std::FILE* file = std::fopen(driver.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(ResolveDriverLibrary(u"envdrv.dll"), std::nullopt);
    setenv("QUILLET_DRIVER_DIR", folders.Root().c_str(), 1);
    EXPECT_EQ(ResolveDriverLibrary(u"envdrv.dll"), driver);
    // A name found in both places comes from the folder the environment names.
    const auto shadow = folders.File("libtstdrv.so");
    std::filesystem::copy_file(TEST_DRIVER_PATH, shadow);
    EXPECT_EQ(ResolveDriverLibrary(u"tstdrv.dll"), shadow);
    unsetenv("QUILLET_DRIVER_DIR");
    EXPECT_EQ(ResolveDriverLibrary(u"tstdrv.dll"), std::filesystem::path(TEST_DRIVER_PATH));
}

} // namespace
} // namespace quillet::devmgr
