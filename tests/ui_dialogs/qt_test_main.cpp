// GoogleTest runner with a QApplication on the offscreen platform, so that the dialogs'
// widgets run without a display. Qt looks at the runtime folder as the application
// starts, so the private folders come first.

#include "tests/support/private_folders.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const quillet::testing::PrivateFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
