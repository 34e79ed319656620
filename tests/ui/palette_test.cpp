// Under a dark desktop palette every text of the window stays readable: no colour is
// fixed where the palette has a role for it.

#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/ui/command_ids.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/owner_draw_menu.h"
#include "dark_palette.h"
#include "view_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

// Text on its background: at least 4.5 to 1.
constexpr double kReadable = 4.5;

class DarkPaletteTest : public ViewTest {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        ViewTest::SetUp();
    }
    void TearDown() override {
        ViewTest::TearDown();
        QApplication::setPalette(saved_);
    }
    QPalette saved_;
};

// The colour the opaque pixels of an image mostly have.
QColor InkOf(const QImage& image) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200) {
                r += c.red();
                g += c.green();
                b += c.blue();
                ++n;
            }
        }
    }
    return n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

TEST_F(DarkPaletteTest, EveryTextOfTheWindowIsReadable) {
    StartView();
    Feed(3);
    WaitForPackets(3);
    view_->UpdateStateLine();

    // The view's own background (no white strip) and the state line on it.
    const QPalette view = view_->palette();
    EXPECT_LT(view.color(QPalette::Window).lightness(), 128);
    EXPECT_GE(Contrast(view.color(QPalette::WindowText), view.color(QPalette::Window)), kReadable);
    const QPalette state = view_->StateLine()->palette();
    EXPECT_GE(Contrast(state.color(QPalette::WindowText), view.color(QPalette::Window)), kReadable);
    for (QTableView* list : {view_->PacketList(), view_->DetailsList()}) {
        const QPalette p = list->palette();
        EXPECT_GE(Contrast(p.color(QPalette::Text), p.color(QPalette::Base)), kReadable);
        EXPECT_GE(Contrast(p.color(QPalette::Inactive, QPalette::HighlightedText),
                           p.color(QPalette::Inactive, QPalette::Highlight)),
                  kReadable);
    }

    // Both menus: item texts, the selected item and the background follow the palette.
    for (COwnerDrawMenu* menu : {frame_->ToolsMenu(), frame_->OptionsMenu()}) {
        menu->resize(menu->sizeHint());
        const QImage drawn = menu->grab().toImage();
        const QColor background =
            drawn.pixelColor(drawn.width() - 2, menu->ItemRect(0).center().y());
        EXPECT_LT(background.lightness(), 128) << menu->objectName().toStdString();
        for (const auto& item : menu->Items()) {
            if (!item.separator) {
                EXPECT_GE(Contrast(item.textColour, background), kReadable)
                    << item.text.toStdString();
            }
        }
    }

    // The font button's letters on the command bar.
    const QImage font = res::ToolbarImage(res::kToolbarFont, 1.0).toImage();
    const QColor bar = frame_->CommandBar()->palette().color(QPalette::Button);
    EXPECT_GE(Contrast(InkOf(font.copy(0, 0, 9, font.height())), bar), 3.0);

    // The dialogs' labels on their background; their buttons keep the palette's.
    QDialog dialog;
    dialogs::ApplyDialogColours(dialog);
    const QPalette d = dialog.palette();
    EXPECT_GE(Contrast(d.color(QPalette::WindowText), d.color(QPalette::Window)), kReadable);
    EXPECT_TRUE(dialog.styleSheet().isEmpty());
}

// On a light palette the system's own colours stay: white view, light grey menus.
TEST_F(ViewTest, ALightPaletteKeepsTheSystemsColours) {
    StartView();
    EXPECT_EQ(view_->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Base));
    const QImage drawn = frame_->ToolsMenu()->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 2, frame_->ToolsMenu()->ItemRect(0).center().y()),
              QColor(230, 230, 230));
    QDialog dialog;
    dialogs::ApplyDialogColours(dialog);
    EXPECT_FALSE(dialog.styleSheet().isEmpty());
}

} // namespace
} // namespace quillet::ui::testing
