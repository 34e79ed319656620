#include "app/ui/splitter_bar.h"
#include "app/ui/splitter_geometry.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

TEST(SplitterGeometry, BarIsCentredOnTheFirstPanesEdge) {
    // A first pane ending at y = 120 puts a horizontal bar from 117 to 123.
    EXPECT_EQ(BarForFirstPane({0, 0, 240, 120}, true), (Edges{0, 117, 240, 123}));
    EXPECT_EQ(BarForFirstPane({10, 5, 90, 200}, false), (Edges{87, 5, 93, 200}));
}

TEST(SplitterGeometry, ReleaseIsClampedToThePanes) {
    const Edges first{0, 10, 240, 120};
    const Edges second{0, 125, 240, 300};
    const SplitterLimits limits = LimitsForPanes(first, second, true);
    struct Case {
        int pointer;
        int expected;
    };
    const Case cases[] = {{-40, 10}, {10, 10}, {150, 150}, {300, 300}, {500, 300}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClampBarPosition(c.pointer, limits), c.expected) << c.pointer;
    }
    EXPECT_EQ(LimitsForPanes(first, second, false).lower, 0);
    EXPECT_EQ(LimitsForPanes(first, second, false).upper, 240);
    EXPECT_EQ(ClampBarPosition(50, {20, 10}), 20);
}

TEST(SplitterGeometry, PanesOverlapTheBarByTheBorder) {
    const Edges bar{0, 117, 240, 123};
    const PaneLayout layout = LayoutPanes(bar, {0, 0, 240, 100}, {0, 130, 240, 300}, true, 1);
    EXPECT_EQ(layout.first, (Edges{0, 0, 240, 118}));
    EXPECT_EQ(layout.second, (Edges{0, 122, 240, 300}));
    const PaneLayout vertical =
        LayoutPanes({50, 0, 56, 90}, {0, 0, 40, 90}, {60, 0, 99, 90}, false, 1);
    EXPECT_EQ(vertical.first.right, 51);
    EXPECT_EQ(vertical.second.left, 55);
    EXPECT_EQ(MoveBarTo(bar, 40, true), (Edges{0, 40, 240, 46}));
}

class Parent : public QWidget {
public:
    int movedEvents = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == kSplitterMovedEvent) {
            ++movedEvents;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(SplitterBar, DragMovesTheBoundaryAndTellsTheParent) {
    Parent parent;
    parent.resize(240, 300);
    QWidget first(&parent);
    QWidget second(&parent);
    first.setGeometry(0, 0, 240, 120);
    second.setGeometry(0, 125, 240, 175);
    parent.show();
    CSplitterBar bar(&parent, 10072, true);
    bar.SetPanes(&first, &second);
    EXPECT_EQ(bar.geometry(), QRect(0, 117, 240, 6));
    EXPECT_EQ(first.geometry().bottom() + 1, 118);
    EXPECT_EQ(second.geometry().top(), 122);
    EXPECT_EQ(bar.Limits().lower, 0);
    EXPECT_EQ(bar.Limits().upper, 300);

    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 3));
    EXPECT_TRUE(bar.Tracking());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(10, 3 - 60));
    EXPECT_FALSE(bar.Tracking());
    EXPECT_EQ(bar.geometry().top(), 60);
    EXPECT_EQ(first.geometry().height(), 61);
    EXPECT_EQ(second.geometry().top(), 65);
    EXPECT_EQ(second.geometry().bottom() + 1, 300);
    EXPECT_EQ(parent.movedEvents, 1);

    // Released far below the second pane: the bar's top stops at the second pane's bottom
    // and the second pane is left empty rather than upside down.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 3));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(10, 900));
    EXPECT_EQ(bar.geometry().top(), 300);
    EXPECT_EQ(second.geometry().height(), 0);
    EXPECT_EQ(parent.movedEvents, 2);
}

} // namespace
} // namespace quillet::ui
