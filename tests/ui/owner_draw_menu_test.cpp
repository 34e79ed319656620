#include "app/res/resource_ids.h"
#include "app/ui/owner_draw_menu.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

TEST(OwnerDrawMenu, SeparatorsTakeTheirOwnIdsAndItemsAreBounded) {
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.AddItem(QStringLiteral("About ..."), 57664, res::kBitmapAbout, Qt::black));
    ASSERT_TRUE(menu.AddSeparator(Qt::gray));
    ASSERT_TRUE(menu.AddSeparator(Qt::gray));
    EXPECT_EQ(menu.Items()[1].commandId, 19720);
    EXPECT_EQ(menu.Items()[2].commandId, 19721);
    for (int i = 3; i < COwnerDrawMenu::kMaxItems; ++i) {
        ASSERT_TRUE(menu.AddItem(QString(100, QLatin1Char('x')), 1000 + i, 0, Qt::black));
    }
    EXPECT_FALSE(menu.AddItem(QStringLiteral("one too many"), 1, 0, Qt::black));
    EXPECT_FALSE(menu.AddSeparator(Qt::gray));
    EXPECT_EQ(menu.Items().back().text.size(), COwnerDrawMenu::kMaxTextLength);
}

TEST(OwnerDrawMenu, BuildsMetricsFromItsBitmapsAndCheckImages) {
    COwnerDrawMenu menu;
    menu.AddItem(QStringLiteral("Start Capture"), 32771, res::kBitmapStart, Qt::black);
    menu.AddItem(QStringLiteral("Sounds"), 32793, res::kBitmapCheckOff, Qt::black);
    menu.BuildPopup();
    EXPECT_EQ(menu.Metrics().columnWidth, 18);
    EXPECT_GE(menu.Metrics().itemHeight, 21);
    EXPECT_TRUE(menu.Metrics().hasBitmaps);

    menu.SetCheck(32793, 1, res::kBitmapCheckOn);
    EXPECT_EQ(menu.FindItem(32793)->bitmapId, res::kBitmapCheckOn);
    EXPECT_EQ(menu.FindItem(32793)->check, 1);
}

TEST(OwnerDrawMenu, DisabledItemsAreDrawnGreyAndCannotBeChosen) {
    COwnerDrawMenu menu;
    menu.SetItemBackground(QColor(230, 230, 230));
    menu.SetBitmapColumnColour(Qt::white);
    menu.SetSelectedColours(Qt::white, QColor(0, 0, 200));
    menu.AddItem(QStringLiteral("MMMMMMMM"), 1, 0, Qt::black, true);
    menu.AddItem(QStringLiteral("MMMMMMMM"), 2, 0, Qt::black, true);
    menu.BuildPopup();
    menu.Enable(2, false);
    menu.PopupAbove(QPoint(0, 400));
    QSignalSpy chosen(&menu, &COwnerDrawMenu::CommandChosen);

    // Hover the disabled item: it is drawn selected, but its text stays grey.
    const QRect second = menu.ItemRect(1);
    QTest::mouseMove(&menu, second.center());
    EXPECT_EQ(menu.SelectedIndex(), 1);
    const QImage image = menu.grab().toImage();
    bool grey = false;
    bool black = false;
    for (int y = second.top(); y <= second.bottom(); ++y) {
        for (int x = second.left(); x <= second.right(); ++x) {
            const QColor c =
                image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
            grey = grey || c == QColor(150, 150, 150);
            black = black || c == QColor(Qt::black);
        }
    }
    EXPECT_TRUE(grey);
    EXPECT_FALSE(black);

    QTest::mouseClick(&menu, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(chosen.count(), 0);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.ItemRect(0).center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(menu.isVisible());
}

TEST(OwnerDrawMenu, KeyboardSkipsSeparators) {
    COwnerDrawMenu menu;
    menu.AddItem(QStringLiteral("First"), 1, 0, Qt::black);
    menu.AddSeparator(Qt::gray);
    menu.AddItem(QStringLiteral("Second"), 2, 0, Qt::black);
    menu.BuildPopup();
    menu.PopupAbove(QPoint(0, 300));
    QSignalSpy chosen(&menu, &COwnerDrawMenu::CommandChosen);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.SelectedIndex(), 2);
    QTest::keyClick(&menu, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);
}

} // namespace
} // namespace quillet::ui
