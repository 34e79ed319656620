// GoogleTest runner for the desktop tests: a private X server (Xvfb, on a display
// number it picks itself) with a window manager (openbox) on it, and a QApplication on
// the xcb platform there, so that the tests send real key presses and clicks through
// the X server (xdotool) to the real program's windows. Without Xvfb, openbox or
// xdotool every test is skipped.

#include "tests/support/private_folders.h"
#include "tests/ui/desktop_session.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const quillet::testing::PrivateFolders folders;
    quillet::ui::testing::DesktopSession desktop;
    if (desktop.Start()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", desktop.Display().c_str());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
