// The main frame as built: both menus item by item and the command bar button by button,
// against the program's command table.

#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/main_frame.h"
#include "app/ui/owner_draw_menu.h"
#include "view_fixture.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

struct ExpectedItem {
    const char* text; // nullptr: a separator
    int commandId;
    int bitmapId;
};

void ExpectItems(const COwnerDrawMenu& menu, std::initializer_list<ExpectedItem> expected) {
    const auto& items = menu.Items();
    ASSERT_EQ(items.size(), expected.size()) << menu.objectName().toStdString();
    std::size_t i = 0;
    for (const ExpectedItem& e : expected) {
        const COwnerDrawMenu::Item& item = items[i++];
        if (e.text == nullptr) {
            EXPECT_TRUE(item.separator) << i;
            continue;
        }
        EXPECT_FALSE(item.separator) << e.text;
        EXPECT_EQ(item.text.toStdString(), e.text);
        EXPECT_EQ(item.commandId, e.commandId) << e.text;
        EXPECT_EQ(item.bitmapId, e.bitmapId) << e.text;
    }
}

TEST_F(ViewTest, MenusAndCommandBarFollowTheCommandTable) {
    // The check items take their first image from "OPTIONS": 182 on, 181 off.
    SetOption(settings::kClearViewOnStart, 0);
    SetOption(settings::kPromiscuousMode, 1);
    SetOption(settings::kSoundsEnabled, 0);
    SetOption(settings::kFilterEnabled, 1);
    CMainFrame frame(*settings_);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Quillet v2.21"));
    EXPECT_EQ(CMainFrame::Instance(), &frame);

    ExpectItems(*frame.ToolsMenu(), {{"About ...", 57664, 172},
                                     {nullptr, 0, 0},
                                     {"Exit", 57665, 171},
                                     {nullptr, 0, 0},
                                     {"Clear View", 32784, 178},
                                     {nullptr, 0, 0},
                                     {"View Packet Details", 32774, 175},
                                     {"View Statistics", 32773, 176},
                                     {nullptr, 0, 0},
                                     {"Capture To ...", 32788, 177},
                                     {nullptr, 0, 0},
                                     {"Start Capture", 32771, 174},
                                     {"Stop Capture", 32772, 173}});
    ExpectItems(*frame.OptionsMenu(), {{"Clear View On Start Capture", 32787, 181},
                                       {"Promiscuous Mode", 32778, 182},
                                       {"Sounds", 32793, 181},
                                       {nullptr, 0, 0},
                                       {"Select Adapter ...", 32794, 180},
                                       {nullptr, 0, 0},
                                       {"Set Buffer Size ...", 32777, 184},
                                       {"Save Packets To ...", 32783, 177},
                                       {nullptr, 0, 0},
                                       {"Enable Filter", 32785, 182},
                                       {"Set Filter ...", 32776, 179}});
    for (const COwnerDrawMenu* menu : {frame.ToolsMenu(), frame.OptionsMenu()}) {
        for (const auto& item : menu->Items()) {
            EXPECT_TRUE(item.separator || item.enabled) << item.text.toStdString();
        }
    }

    // The bar: the two menu buttons, then the five pictures, each with its tooltip; the
    // font button has none.
    EXPECT_EQ(frame.toolBarArea(frame.CommandBar()), Qt::BottomToolBarArea);
    EXPECT_EQ(frame.CommandBar()->property("controlId").toInt(), 59392);
    struct ExpectedButton {
        int commandId;
        const char* tooltip;
    };
    const ExpectedButton buttons[] = {{32802, "Tools"},
                                      {32805, "Options"},
                                      {32771, "Start Capture"},
                                      {32772, "Stop Capture"},
                                      {32797, "View Packet Details"},
                                      {32773, "Show Statistics"},
                                      {32808, ""}};
    const QList<QAction*> actions = frame.CommandBar()->actions();
    ASSERT_EQ(actions.size(), std::size(buttons));
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        QWidget* widget = frame.CommandBar()->widgetForAction(actions[static_cast<qsizetype>(i)]);
        auto* button = qobject_cast<QToolButton*>(widget);
        ASSERT_NE(button, nullptr) << i;
        const int id = i < 2 ? button->property("commandId").toInt()
                             : actions[static_cast<qsizetype>(i)]->data().toInt();
        EXPECT_EQ(id, buttons[i].commandId) << i;
        EXPECT_EQ(button->toolTip().toStdString(), buttons[i].tooltip) << i;
        EXPECT_EQ(i < 2, !button->text().isEmpty() && button->icon().isNull()) << i;
    }
    EXPECT_EQ(frame.ToolsButton()->text(), QStringLiteral("Tools"));
    EXPECT_EQ(frame.OptionsButton()->text(), QStringLiteral("Options"));
}

} // namespace
} // namespace quillet::ui::testing
