// Where a window goes on a small screen, and which remembered size a screen gets.

#include "app/ui/desktop_layout.h"
#include "app/ui/screen_fit.h"

#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

TEST(ScreenFit, TheWholeFrameStaysInTheAvailableArea) {
    const QRect handheld(0, 0, 240, 320);
    const QMargins frame(1, 19, 1, 1); // a title bar and a thin border
    struct Case {
        QRect frame;
        QRect area;
        QRect expected;
    } const cases[] = {
        // Asked for the whole screen, contents and all: the frame takes its share.
        {{0, 0, 242, 340}, handheld, {0, 0, 240, 320}},
        // Off the bottom right: moved in, size kept.
        {{100, 200, 200, 200}, handheld, {40, 120, 200, 200}},
        // Fits: unchanged.
        {{10, 10, 100, 100}, handheld, {10, 10, 100, 100}},
        // A panel at the top of a desktop: below it.
        {{0, 0, 642, 500}, {0, 24, 1280, 776}, {0, 24, 642, 500}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FittedFrame(c.frame, frame, c.area), c.expected)
            << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x"
            << c.frame.height();
    }
}

TEST(DesktopLayout, TheWindowSizeIsKeptPerScreenSize) {
    const QSize fallback(640, 480);
    DesktopLayout left;
    left.window = QSize(240, 296);
    left.screen = QSize(240, 320);
    DesktopLayout older; // a section from before the screen was kept
    older.window = QSize(900, 700);
    struct Case {
        DesktopLayout layout;
        QSize screen;
        QSize expected;
    } const cases[] = {
        {left, {240, 320}, {240, 296}},
        // A handheld session does not shrink the next desktop start.
        {left, {1280, 800}, fallback},
        {older, {1280, 800}, {900, 700}},
        {older, {800, 600}, fallback},
        {{}, {1280, 800}, fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowSizeFor(c.layout, c.screen, fallback), c.expected)
            << c.screen.width() << "x" << c.screen.height();
    }
}

} // namespace
} // namespace quillet::ui::testing
