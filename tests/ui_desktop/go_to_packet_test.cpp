// Ctrl+G through the real window and its number box: the packet's row is selected, or
// the state line says it is not in the list.

#include "app/capture/capture_session.h"
#include "app/ui/command_ids.h"
#include "app/ui/list_mirror_model.h"
#include "desktop_fixture.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

namespace quillet::ui::testing {
namespace {

TEST_F(DesktopViewTest, CtrlGSelectsThePacketOfTheNumberTyped) {
    StartView();
    Feed(30);
    WaitForPackets(30);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails); // every kept packet is in the list
    frame_->activateWindow();

    struct Case {
        QString typed;
        QString selected; // the selected row's number, or empty
        QString note;
    } const cases[] = {
        {QStringLiteral("7"), QStringLiteral("7"), {}},
        {QStringLiteral("29"), QStringLiteral("29"), {}},
        {QStringLiteral("99"), QStringLiteral("29"),
         QStringLiteral("packet 99 is not in the list")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The window has the keyboard again once the last number box has gone.
        ASSERT_TRUE(WaitUntil([this] {
            return frame_->isActiveWindow() && QApplication::focusWidget() != nullptr;
        }));
        ModalScript script;
        script.Type(c.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return script.Done(); }));
        ASSERT_EQ(script.Seen().size(), 1);
        EXPECT_TRUE(script.Seen()[0].startsWith(QStringLiteral("Go To Packet")))
            << script.Seen()[0].toStdString();
        view_->SyncLists();
        const QModelIndexList rows = view_->PacketList()->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(view_->PacketModel()->Text(rows.first().row(), 0), c.selected);
        if (!c.note.isEmpty()) {
            view_->UpdateStateLine();
            EXPECT_TRUE(view_->StateLine()->text().endsWith(c.note))
                << view_->StateLine()->text().toStdString();
        }
    }
}

} // namespace
} // namespace quillet::ui::testing
