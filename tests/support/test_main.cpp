// The runner of every test executable without a main of its own. The whole run,
// test discovery included, sees private XDG_* folders and HOME, so that a test
// without a fixture of its own still writes nothing into the caller's folders.

#include "tests/support/private_folders.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const quillet::testing::PrivateFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
