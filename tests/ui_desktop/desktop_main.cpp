// GoogleTest runner with a QApplication on the display that on_desktop.sh made: the real
// X platform with a window manager, so that windows get frames, focus and the screen's
// own geometry.

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run through tests/ui_desktop/on_desktop.sh: no DISPLAY\n");
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
