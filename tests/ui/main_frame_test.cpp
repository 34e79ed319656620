// The main frame as built: both menus item by item and the command bar button by button,
// against the program's command table.

#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/main_frame.h"
#include "app/ui/owner_draw_menu.h"
#include "view_fixture.h"

#include <QAction>
#include <QKeySequence>
#include <QTableView>
#include <QTest>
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
                                     {"Stop Capture", 32772, 173},
                                     // An addition after the system's items.
                                     {nullptr, 0, 0},
                                     {"Open Capture File...", 32820, 177},
                                     {"Recent Files...", 32851, 177},
                                     // The analysis of the kept packets, after them.
                                     {nullptr, 0, 0},
                                     {"Find...", 32840, 0},
                                     {"Find Next", 32841, 0},
                                     {"Find Previous", 32842, 0},
                                     {"Display Filter...", 32843, 179},
                                     {"Follow Stream...", 32844, 0},
                                     {"Conversations...", 32845, 176},
                                     {nullptr, 0, 0},
                                     {"Go To Packet...", 32850, 0}});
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
                                       {"Set Filter ...", 32776, 179},
                                       {nullptr, 0, 0},
                                       // Its own section; missing means on.
                                       {"Decode Modern Protocols", 32821, 182},
                                       // The time column's formats, checked by the view.
                                       {nullptr, 0, 0},
                                       {"Time Of Day", 32860, 181},
                                       {"Seconds Since First Packet", 32861, 181},
                                       {"Seconds Since Previous Packet", 32862, 181},
                                       {"Date And Time", 32863, 181}});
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
    // The menu buttons show the system's texts, with their mnemonic letters marked.
    EXPECT_EQ(frame.ToolsButton()->text(), QStringLiteral("&Tools"));
    EXPECT_EQ(frame.OptionsButton()->text(), QStringLiteral("&Options"));
}

// Every item's mnemonic letter and the shortcut shown beside it.
TEST_F(ViewTest, MenusShowTheirMnemonicsAndShortcuts) {
    CMainFrame frame(*settings_);
    struct Hint {
        int commandId;
        char letter; // 0: none
        const char* shortcut;
    };
    const Hint hints[] = {
        {kCmdAbout, 'A', ""},
        {kCmdExit, 'x', "Ctrl+Q"},
        {kCmdClearView, 'C', "Ctrl+L"},
        {kCmdViewPacketDetails, 'D', "Ctrl+D"},
        {kCmdViewStatistics, 'S', "Ctrl+T"},
        {kCmdCaptureTo, 'T', "Ctrl+Shift+S"},
        {kCmdStartCapture, 'r', "Ctrl+E"},
        {kCmdStopCapture, 'p', "Ctrl+E"},
        {kCmdOpenCaptureFile, 'O', "Ctrl+O"},
        {kCmdRecentFiles, 'i', ""},
        {kCmdFind, 'F', "Ctrl+F"},
        {kCmdFindNext, 'N', "F3"},
        {kCmdFindPrevious, 'e', "Shift+F3"},
        {kCmdDisplayFilter, 'y', "Ctrl+Shift+F"},
        {kCmdFollowStream, 'w', "Ctrl+Shift+T"},
        {kCmdConversations, 'v', "Ctrl+Shift+C"},
        {kCmdGoToPacket, 'G', "Ctrl+G"},
        {kCmdClearViewOnStart, 'C', ""},
        {kCmdPromiscuousMode, 'P', ""},
        {kCmdSounds, 'S', ""},
        {kCmdSelectAdapter, 'A', ""},
        {kCmdSetBufferSize, 'B', ""},
        {kCmdSavePacketsTo, 'v', "Ctrl+S"},
        {kCmdEnableFilter, 'E', ""},
        {kCmdSetFilter, 'F', ""},
    };
    for (const Hint& hint : hints) {
        const COwnerDrawMenu::Item* item = frame.ToolsMenu()->FindItem(hint.commandId);
        if (item == nullptr)
            item = frame.OptionsMenu()->FindItem(hint.commandId);
        ASSERT_NE(item, nullptr) << hint.commandId;
        ASSERT_GE(item->mnemonic, 0) << hint.commandId;
        EXPECT_EQ(item->text.at(item->mnemonic), QLatin1Char(hint.letter)) << hint.commandId;
        EXPECT_EQ(
            item->shortcut,
            QKeySequence(QString::fromLatin1(hint.shortcut)).toString(QKeySequence::NativeText))
            << hint.commandId;
    }
    // Letters never repeat within a menu, so each chooses one item.
    for (const COwnerDrawMenu* menu : {frame.ToolsMenu(), frame.OptionsMenu()}) {
        QString letters;
        for (const auto& item : menu->Items()) {
            if (!item.separator) {
                const QChar letter = item.text.at(item.mnemonic).toCaseFolded();
                EXPECT_FALSE(letters.contains(letter)) << item.text.toStdString();
                letters += letter;
            }
        }
    }
}

// Records which dialogs the view opens.
class CountingDialogs final : public DialogLauncher {
public:
    explicit CountingDialogs(int* statistics) : statistics_(statistics) {}
    void RunStatisticsDialog(QWidget*, const PacketCounts&, StatisticsFeed&) override {
        ++*statistics_;
    }

private:
    int* statistics_;
};

// The keys of the window, pressed on the real frame: each runs its command under the
// command table's rules.
TEST_F(ViewTest, ShortcutsRunTheirCommands) {
    int statistics = 0;
    SetDialogLauncher(std::make_unique<CountingDialogs>(&statistics));
    StartView();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The offscreen platform does not hand the activation back to the frame when a
        // pop-up closes; a desktop does. The frame's window counts as active while one
        // of its menus has the focus, so the wait is for the frame itself to be the
        // active window, which is what its shortcuts need.
        if (QApplication::activeWindow() != frame_.get()) {
            frame_->activateWindow();
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame_.get(); }));
        }
        QTest::keyClick(frame_.get(), key, modifiers);
        view_->SyncLists();
    };
    ASSERT_TRUE(view_->Capturing());
    Feed(3);
    WaitForPackets(3);

    press(Qt::Key_E, Qt::ControlModifier); // Stop Capture
    EXPECT_FALSE(view_->Capturing());
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(view_->DetailsShown());
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(view_->DetailsShown());
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(statistics, 1);

    savePath_.clear(); // the choosers are cancelled
    press(Qt::Key_S, Qt::ControlModifier);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(choosers_.size(), 2);
    EXPECT_TRUE(choosers_[0].startsWith(QStringLiteral("Save packets to ")));
    EXPECT_TRUE(choosers_[1].startsWith(QStringLiteral("Capture packets to ")));

    press(Qt::Key_L, Qt::ControlModifier); // Clear View
    EXPECT_EQ(view_->Session().Store().PacketCount(), 0u);
    press(Qt::Key_S, Qt::ControlModifier); // an empty store: Save Packets To is disabled
    EXPECT_EQ(choosers_.size(), 2);

    press(Qt::Key_E, Qt::ControlModifier); // Start Capture again
    EXPECT_TRUE(view_->Capturing());
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); // disabled while capturing
    EXPECT_EQ(choosers_.size(), 2);

    // F10 and Alt+T open the Tools menu, Alt+O the Options menu; Escape closes them.
    struct MenuKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        COwnerDrawMenu* menu;
    } const menuKeys[] = {{Qt::Key_F10, Qt::NoModifier, frame_->ToolsMenu()},
                          {Qt::Key_T, Qt::AltModifier, frame_->ToolsMenu()},
                          {Qt::Key_O, Qt::AltModifier, frame_->OptionsMenu()}};
    for (const MenuKey& k : menuKeys) {
        press(k.key, k.modifiers);
        EXPECT_TRUE(WaitUntil([&] { return k.menu->isVisible(); }, 2000)) << k.key;
        QTest::keyClick(k.menu, Qt::Key_Escape);
        EXPECT_FALSE(k.menu->isVisible());
    }
    // In the open menu a mnemonic letter chooses its item: "p", Stop Capture.
    press(Qt::Key_F10);
    ASSERT_TRUE(WaitUntil([&] { return frame_->ToolsMenu()->isVisible(); }, 2000));
    QTest::keyClick(frame_->ToolsMenu(), Qt::Key_P);
    EXPECT_FALSE(frame_->ToolsMenu()->isVisible());
    EXPECT_FALSE(view_->Capturing());

    // Ctrl+Q is Exit, with the system's question about the kept packets first.
    Feed(0);
    press(Qt::Key_E, Qt::ControlModifier);
    Feed(2);
    WaitForPackets(2);
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_TRUE(WaitUntil([&] { return !frame_->isVisible(); }, 2000));
    SetDialogLauncher(nullptr);
}

// Home and End (with or without Ctrl) go to the first and the last packet of the list.
TEST_F(ViewTest, HomeAndEndMoveToTheFirstAndLastPacket) {
    StartView();
    Feed(30);
    WaitForPackets(30);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    QTableView* list = view_->PacketList();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    } cases[] = {{Qt::Key_Home, Qt::NoModifier, 0},
                 {Qt::Key_End, Qt::NoModifier, 29},
                 {Qt::Key_Home, Qt::ControlModifier, 0},
                 {Qt::Key_End, Qt::ControlModifier, 29}};
    for (const auto& c : cases) {
        QTest::keyClick(list, c.key, c.modifiers);
        view_->SyncLists();
        EXPECT_EQ(list->currentIndex().row(), c.row) << c.key << " " << c.modifiers;
        // The details follow the packet the key went to.
        EXPECT_EQ(view_->LastDetailsKey(), c.row);
    }
}

} // namespace
} // namespace quillet::ui::testing
