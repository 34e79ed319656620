// The analysis of the kept packets in the real window: Find, the display filter,
// follow stream and conversations, each through its menu command and its dialog's
// own widgets, over packets that went through the capture thread into the store.

#include "app/capture/capture_session.h"
#include "app/capture/packet_store.h"
#include "app/decode/packet_row.h"
#include "app/ui/analysis/conversations_window.h"
#include "app/ui/analysis/display_filter_dialog.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/analysis/find_dialog.h"
#include "app/ui/analysis/follow_stream_window.h"
#include "app/ui/command_ids.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list_mirror_model.h"
#include "tests/analysis/analysis_frames.h"
#include "view_fixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>

namespace quillet::ui::testing {
namespace {

void Click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

std::vector<std::uint32_t> FilteredNumbers(const CQuilletView& view) {
    std::vector<std::uint32_t> numbers;
    const FilteredPacketModel* model = view.FilteredModel();
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
        numbers.push_back(*model->NumberAt(row));
    return numbers;
}

class AnalysisTest : public ViewTest {
protected:
    // Types `text` into the display filter dialog in `syntax` and presses Apply.
    void ApplyFilter(const QString& text, int syntax = 0) {
        Run(kCmdDisplayFilter);
        DisplayFilterDialog* dialog = view_->DisplayFilterBox();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        dialog->SyntaxBox()->setCurrentIndex(syntax);
        dialog->TextBox()->setText(text);
        Click(dialog, "DisplayFilterApply");
    }
    void WaitForFilter(std::size_t rows) {
        ASSERT_TRUE(WaitUntil([&] {
            return view_->FilteredModel() != nullptr && view_->FilteredModel()->CaughtUp() &&
                   static_cast<std::size_t>(view_->FilteredModel()->rowCount()) == rows;
        })) << FilteredNumbers(*view_).size();
    }
    QString StateText() {
        view_->UpdateStateLine();
        return view_->StateLine()->text();
    }
    // The TCP conversation of host 1 port 1032 with host 2 port 80, segments out of
    // order and sent twice, among other traffic; returns the packet number of its
    // first data segment once all are stored.
    void FeedConversation() {
        const std::vector<test::Bytes> frames = {
            test::Tcp4(1, 1032, 2, 80, 999, 0x02, ""),
            test::Udp4(1, 5000, 3, 53, "dns query"),
            test::Tcp4(1, 1032, 2, 80, 1004, 0x18, "/ HTTP/1.0\r\n"),
            test::Tcp4(1, 1032, 2, 80, 1000, 0x18, "GET "),
            test::Tcp4(2, 80, 1, 1032, 5000, 0x18, "HTTP/1.0 200 OK\r\n"),
            test::Tcp4(2, 80, 1, 1032, 5000, 0x18, "HTTP/1.0 200 OK\r\n"),
            test::Tcp4(1, 1033, 2, 80, 1, 0x18, "another connection"),
        };
        for (const test::Bytes& frame : frames)
            library_->QueueRecord(frame);
        WaitForPackets(static_cast<std::uint32_t>(frames.size()));
    }
};

TEST_F(AnalysisTest, DisplayFilterShowsTheMatchesWithTheStoresNumbersAndFollowsTheCapture) {
    StartView();
    Feed(6); // source ports 1000 to 1005
    WaitForPackets(6);
    ApplyFilter(QStringLiteral("udp src port 1001 or udp src port 1004"));
    WaitForFilter(2);
    EXPECT_EQ(FilteredNumbers(*view_), (std::vector<std::uint32_t>{1, 4}));
    QTableView* list = view_->FilteredList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->geometry(), view_->PacketList()->rect()); // over the packet list
    for (int column = 0; column < view_->PacketModel()->columnCount(); ++column) {
        EXPECT_EQ(list->isColumnHidden(column), view_->PacketList()->isColumnHidden(column))
            << column;
    }
    EXPECT_EQ(view_->FilteredModel()->Text(1, 0), QStringLiteral("4"));
    EXPECT_TRUE(view_->FilteredModel()->Text(1, 1).contains(QStringLiteral("(1004)")));
    EXPECT_TRUE(StateText().contains(QStringLiteral("| shown 2 of 6")));
    // The font button reaches the filtered list too.
    Run(kCmdFontSize);
    EXPECT_EQ(list->font(), view_->PacketList()->font());

    // The capture goes on: new packets are filtered as they come; the statistics
    // still count every packet.
    Feed(3, 1004); // packets 6, 7, 8 from ports 1004, 1005, 1006
    WaitForPackets(9);
    WaitForFilter(3);
    EXPECT_EQ(FilteredNumbers(*view_), (std::vector<std::uint32_t>{1, 4, 6}));
    EXPECT_TRUE(StateText().contains(QStringLiteral("| shown 3 of 9")));
    EXPECT_EQ(view_->Session().TrafficCounts().values[0], 9u);

    // Clear View empties the store: the filter starts again over what comes next.
    Run(kCmdClearView);
    Feed(2, 1003); // packets 0 and 1, ports 1003 and 1004
    WaitForPackets(2);
    WaitForFilter(1);
    EXPECT_EQ(FilteredNumbers(*view_), (std::vector<std::uint32_t>{1}));

    // Clear shows every packet again.
    Click(view_->DisplayFilterBox(), "DisplayFilterClear");
    EXPECT_EQ(view_->FilteredList(), nullptr);
    EXPECT_TRUE(StateText().contains(QStringLiteral("| 2 kept")));
}

// The filtered list's rows read as the packet list's: IPv6 and the application
// protocols decoded at the window's level, with the Info column.
TEST_F(AnalysisTest, TheFilteredListDecodesItsRowsAsThePacketListDoes) {
    StartView();
    const std::vector<test::Bytes> frames = {
        test::Tcp6(1, 1032, 2, 80, 1000, 0x18, "GET /index.html HTTP/1.1\r\n\r\n"),
        test::Udp4(1, 5000, 3, 53, "dns query"),
        test::Tcp4(1, 1033, 2, 80, 1, 0x18, "GET /a HTTP/1.1\r\n\r\n"),
    };
    for (const test::Bytes& frame : frames)
        library_->QueueRecord(frame);
    WaitForPackets(3);
    ApplyFilter(QStringLiteral("tcp or udp"));
    WaitForFilter(3);
    const FilteredPacketModel* filtered = view_->FilteredModel();
    ASSERT_FALSE(filtered->Text(0, kInfoColumn).isEmpty());
    EXPECT_TRUE(filtered->Text(0, kSummaryColumn).startsWith(QStringLiteral("TCP: ")))
        << filtered->Text(0, kSummaryColumn).toStdString();
    view_->SyncLists();
    const ListMirrorModel* packets = view_->PacketModel();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < packets->columnCount(); ++column) {
            EXPECT_EQ(filtered->Text(row, column), packets->index(row, column).data().toString())
                << "row " << row << ", column " << column;
        }
    }
}

// Decode Modern Protocols switched while a filter is on: the filtered list's rows and
// its Info column follow, as the packet list's do.
TEST_F(AnalysisTest, TheFilteredListFollowsTheDecodingLevel) {
    StartView();
    library_->QueueRecord(test::Tcp6(1, 1032, 2, 80, 1000, 0x18, "GET / HTTP/1.1\r\n\r\n"));
    WaitForPackets(1);
    Run(kCmdStopCapture); // the level changes while no capture runs
    ApplyFilter(QStringLiteral("tcp"));
    WaitForFilter(1);
    const QString modern = view_->FilteredModel()->Text(0, kSummaryColumn);
    ASSERT_FALSE(view_->FilteredModel()->Text(0, kInfoColumn).isEmpty());

    Run(kCmdDecodeModern); // off
    ASSERT_TRUE(view_->PacketList()->isColumnHidden(kInfoColumn));
    EXPECT_TRUE(view_->FilteredList()->isColumnHidden(kInfoColumn));
    EXPECT_TRUE(view_->FilteredModel()->Text(0, kInfoColumn).isEmpty());
    EXPECT_NE(view_->FilteredModel()->Text(0, kSummaryColumn).toStdString(), modern.toStdString());

    Run(kCmdDecodeModern); // on again
    EXPECT_FALSE(view_->FilteredList()->isColumnHidden(kInfoColumn));
    EXPECT_EQ(view_->FilteredModel()->Text(0, kSummaryColumn).toStdString(), modern.toStdString());
}

TEST_F(AnalysisTest, ARefusedFilterSaysWhyAndSelectsTheOffendingToken) {
    StartView();
    Feed(2);
    WaitForPackets(2);
    ApplyFilter(QStringLiteral("tcpport() >= 80"), 1); // Advanced
    DisplayFilterDialog* dialog = view_->DisplayFilterBox();
    EXPECT_TRUE(dialog->ErrorLine()->isVisible());
    EXPECT_EQ(dialog->ErrorLine()->text(), QStringLiteral("Syntax Error."));
    EXPECT_EQ(dialog->TextBox()->selectedText(), QStringLiteral(">= "));
    EXPECT_EQ(view_->FilteredList(), nullptr); // the list stays as it was

    ApplyFilter(QStringLiteral("udp prot 53")); // the capture library's own complaint
    EXPECT_TRUE(dialog->ErrorLine()->isVisible());
    EXPECT_FALSE(dialog->ErrorLine()->text().isEmpty());
    EXPECT_EQ(view_->FilteredList(), nullptr);

    // In Advanced mode the expression language's words work.
    ApplyFilter(QStringLiteral("udpport(dest) == 53"), 1);
    WaitForFilter(2);
}

TEST_F(AnalysisTest, SelectingAFilteredRowShowsItsDetails) {
    StartView();
    Feed(4);
    WaitForPackets(4);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    ASSERT_TRUE(WaitUntil([&] { return !view_->RefillRunning(); }));
    ApplyFilter(QStringLiteral("udp src port 1002"));
    WaitForFilter(1);
    QTableView* list = view_->FilteredList();
    list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    EXPECT_EQ(view_->LastDetailsKey(), 2);
    view_->SyncLists();
    EXPECT_TRUE(DetailLines().join(QLatin1Char('\n')).contains(QStringLiteral("1002")));
    EXPECT_EQ(view_->SelectedPacketNumber(), 2u);
}

// Clearing the filter leaves the packet picked in its list selected in the packet
// list, whose details the pane shows, sorted or not.
TEST_F(AnalysisTest, ClearingTheFilterKeepsThePickedPacketSelected) {
    StartView();
    Feed(20); // source ports 1000 to 1019
    WaitForPackets(20);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    for (const int column : {0, 1}) {
        view_->ShownPackets()->sort(column, Qt::DescendingOrder);
        view_->PacketList()->selectionModel()->setCurrentIndex(view_->ShownPackets()->index(0, 0),
                                                               QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        ApplyFilter(QStringLiteral("udp src port 1004 or udp src port 1007"));
        WaitForFilter(2);
        QTableView* filtered = view_->FilteredList();
        filtered->selectionModel()->setCurrentIndex(filtered->model()->index(1, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
        const std::optional<std::uint32_t> picked = view_->SelectedPacketNumber();
        ASSERT_TRUE(picked == 4u || picked == 7u) << column;
        ASSERT_EQ(view_->LastDetailsKey(), static_cast<int>(*picked));

        Click(view_->DisplayFilterBox(), "DisplayFilterClear");
        EXPECT_EQ(view_->SelectedPacketNumber(), picked) << column;
        EXPECT_EQ(view_->LastDetailsKey(), static_cast<int>(*picked));
    }
}

// A filtered list that only has the keyboard's current row, with no packet picked,
// leaves the packet list's pick and the pane as they were when cleared.
TEST_F(AnalysisTest, ClearingTheFilterWithoutAPickKeepsThePaneAsItWas) {
    StartView();
    Feed(20);
    WaitForPackets(20);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    view_->PacketList()->selectionModel()->setCurrentIndex(
        view_->ShownPackets()->index(view_->ShownPackets()->RowOfSource(5), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(view_->LastDetailsKey(), 5);
    ApplyFilter(QStringLiteral("udp src port 1004 or udp src port 1007"));
    WaitForFilter(2);
    // What a focus-in does to a list without a current row: a current row, unpicked.
    QTableView* filtered = view_->FilteredList();
    filtered->selectionModel()->setCurrentIndex(filtered->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
    Click(view_->DisplayFilterBox(), "DisplayFilterClear");
    EXPECT_EQ(view_->LastDetailsKey(), 5);
    EXPECT_EQ(view_->SelectedPacketNumber(), 5u);
}

// Applying a filter picks, in its list, the packet the details pane shows when the
// filter keeps it, so that Follow Stream and Find start from it; a packet the filter
// drops leaves the list without a pick.
TEST_F(AnalysisTest, ApplyingAFilterPicksTheShownPacketWhenItMatches) {
    StartView();
    Feed(20); // source ports 1000 to 1019
    WaitForPackets(20);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    const struct {
        std::uint32_t shown;
        std::optional<std::uint32_t> picked;
    } cases[] = {{7, 7}, {5, std::nullopt}};
    for (const auto& c : cases) {
        if (view_->FilteredList() != nullptr)
            Click(view_->DisplayFilterBox(), "DisplayFilterClear");
        // In details mode the list's rows are the packets 0 to 19.
        view_->PacketList()->selectionModel()->setCurrentIndex(
            view_->ShownPackets()->index(
                view_->ShownPackets()->RowOfSource(static_cast<int>(c.shown)), 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(view_->LastDetailsKey(), static_cast<int>(c.shown));
        ApplyFilter(QStringLiteral("udp src port 1004 or udp src port 1007"));
        WaitForFilter(2);
        EXPECT_EQ(view_->SelectedPacketNumber(), c.picked) << c.shown;
        EXPECT_EQ(view_->LastDetailsKey(), static_cast<int>(c.shown));
    }
}

// Showing the details pane while a filter is on picks the newest packet of the
// filtered list, as the packet list's newest is picked without a filter: the pane
// never shows a packet the list on show leaves out.
TEST_F(AnalysisTest, ShowingTheDetailsPaneUnderAFilterPicksItsNewestPacket) {
    StartView();
    Feed(20); // source ports 1000 to 1019
    WaitForPackets(20);
    Run(kCmdStopCapture);
    ApplyFilter(QStringLiteral("udp src port 1004 or udp src port 1007"));
    WaitForFilter(2);
    view_->FilteredList()->sortByColumn(0, Qt::DescendingOrder);
    Run(kCmdViewPacketDetails);
    EXPECT_EQ(view_->SelectedPacketNumber(), 7u);
    EXPECT_EQ(view_->LastDetailsKey(), 7);
    EXPECT_EQ(view_->FilteredList()->currentIndex().row(), 0); // sorted newest first
}

// The font button widens the filtered list's Index and Time columns as it widens the
// packet list's, so that long packet numbers and times are not cut.
TEST_F(AnalysisTest, TheFilteredListsColumnsFollowTheFont) {
    StartView();
    Feed(3);
    WaitForPackets(3);
    Run(kCmdStopCapture);
    view_->Session().SetPacketNumber(999999); // numbers of six digits
    ApplyFilter(QStringLiteral("udp"));
    WaitForFilter(3);
    Run(kCmdTimeDateAndTime);
    QTableView* packets = view_->PacketList();
    QTableView* filtered = view_->FilteredList();
    const int time = view_->ShownPackets()->TimeColumn();
    for (int step = 1; step <= 3; ++step) {
        Run(kCmdFontSize);
        view_->UpdateStateLine();
        ASSERT_EQ(filtered->font(), packets->font());
        EXPECT_EQ(filtered->columnWidth(time), packets->columnWidth(time)) << step;
        EXPECT_GE(filtered->columnWidth(0), packets->columnWidth(0)) << step;
    }
}

// Home and End reach the first and the last packet of the filtered list too (with the
// filter on, that list has the focus).
TEST_F(AnalysisTest, HomeAndEndMoveToTheFirstAndLastFilteredPacket) {
    StartView();
    Feed(30); // source ports 1000 to 1029
    WaitForPackets(30);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    ApplyFilter(QStringLiteral("udp src portrange 1010-1029"));
    WaitForFilter(20);
    QTableView* list = view_->FilteredList();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        int packet;
    } cases[] = {{Qt::Key_End, Qt::NoModifier, 19, 29},
                 {Qt::Key_Home, Qt::NoModifier, 0, 10},
                 {Qt::Key_End, Qt::ControlModifier, 19, 29},
                 {Qt::Key_Home, Qt::ControlModifier, 0, 10}};
    for (const auto& c : cases) {
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(list->currentIndex().row(), c.row) << c.key << " " << c.modifiers;
        EXPECT_EQ(view_->LastDetailsKey(), c.packet) << c.key << " " << c.modifiers;
    }
}

TEST_F(AnalysisTest, FindSelectsTheMatchAndSaysWhenNothingMatches) {
    StartView();
    Feed(5); // UDP lengths 16 to 20
    WaitForPackets(5);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    ASSERT_TRUE(WaitUntil([&] { return !view_->RefillRunning(); }));
    view_->SyncLists();

    Run(kCmdFind);
    FindDialog* dialog = view_->FindBox();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    auto selectedNumber = [&] { return view_->SelectedPacketNumber(); };
    auto find = [&](const QString& text, bool details, const char* button) {
        dialog->TextBox()->setText(text);
        dialog->DetailLinesBox()->setChecked(details);
        Click(dialog, button);
        ASSERT_TRUE(WaitUntil([&] { return !view_->Finder()->Running(); }));
    };

    // The summary column, case folded; from the selected last row round to the top.
    find(QStringLiteral("udp: 192.168.0.1(1001)"), false, "FindNext");
    EXPECT_EQ(selectedNumber(), 1u);
    EXPECT_EQ(view_->LastDetailsKey(), 1);
    // F3 and Shift+F3 repeat it from the window: the next match round the list is
    // the same row again; a text in every row moves one row each way.
    find(QStringLiteral("192.168.0.2"), false, "FindNext");
    EXPECT_EQ(selectedNumber(), 2u);
    // The keys go to the window (the Find dialog stays open beside it).
    frame_->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame_.get(); }));
    QTest::keyClick(frame_.get(), Qt::Key_F3);
    ASSERT_TRUE(WaitUntil([&] { return !view_->Finder()->Running(); }));
    EXPECT_EQ(selectedNumber(), 3u);
    QTest::keyClick(frame_.get(), Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] { return !view_->Finder()->Running(); }));
    EXPECT_EQ(selectedNumber(), 2u);

    // A text only in the detail lines is found only when they are searched.
    find(QStringLiteral("Length: 19"), false, "FindNext");
    EXPECT_EQ(selectedNumber(), 2u);
    EXPECT_TRUE(StateText().endsWith(QStringLiteral("| \"Length: 19\" not found")));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("FindOutcome"))->isVisible());
    find(QStringLiteral("Length: 19"), true, "FindPrevious");
    EXPECT_EQ(selectedNumber(), 3u);
    EXPECT_FALSE(StateText().contains(QStringLiteral("not found")));

    // Find works on the display filter's list when one is applied.
    ApplyFilter(QStringLiteral("udp src port 1000 or udp src port 1004"));
    WaitForFilter(2);
    find(QStringLiteral("(1004)"), false, "FindNext");
    EXPECT_EQ(selectedNumber(), 4u);
    EXPECT_EQ(view_->FilteredList()->currentIndex().row(), 1);
}

TEST_F(AnalysisTest, FollowStreamShowsBothSidesInOrderAndSavesThem) {
    StartView();
    FeedConversation();
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    ASSERT_TRUE(WaitUntil([&] { return !view_->RefillRunning(); }));
    view_->SyncLists();
    // The server's reply (packet 4) is selected: the first sender is still the client.
    QTableView* list = view_->PacketList();
    list->selectionModel()->setCurrentIndex(list->model()->index(4, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    Run(kCmdFollowStream);
    FollowStreamWindow* window = view_->LastFollowWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->Gathered(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Follow TCP Stream"));
    EXPECT_EQ(window->TextView()->toPlainText(),
              QStringLiteral("GET / HTTP/1.0\nHTTP/1.0 200 OK\n"));
    EXPECT_EQ(window->ClientLine()->text(),
              QStringLiteral("10.0.0.1:1032 > 10.0.0.2:80: 16 bytes in 3 packets"));
    EXPECT_EQ(window->ServerLine()->text(),
              QStringLiteral("10.0.0.2:80 > 10.0.0.1:1032: 17 bytes in 2 packets"));

    // Each side in its palette colours: the client's in the text's, the server's in
    // the highlight's.
    const QPalette palette = window->palette();
    QTextBlock block = window->TextView()->document()->firstBlock();
    const QTextCharFormat client = block.begin().fragment().charFormat();
    EXPECT_EQ(client.foreground().color(), palette.color(QPalette::Text));
    block = block.next();
    const QTextCharFormat server = block.begin().fragment().charFormat();
    EXPECT_EQ(server.foreground().color(), palette.color(QPalette::HighlightedText));
    EXPECT_EQ(server.background().color(), palette.color(QPalette::Highlight));

    window->FormBox()->setCurrentIndex(1); // Hex
    EXPECT_TRUE(window->TextView()->toPlainText().startsWith(QStringLiteral(
        "00000000  47 45 54 20 2f 20 48 54 54 50 2f 31 2e 30 0d 0a  GET / HTTP/1.0..")));

    savePath_ = folders_->Path(QStringLiteral("stream.txt"));
    Click(window, "FollowSaveAs");
    QFile saved(savePath_);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(saved.readAll()), window->TextView()->toPlainText());
    EXPECT_TRUE(choosers_.last().startsWith(QStringLiteral("Save stream as ")));

    // A save that fails says why and keeps the window.
    savePath_ = folders_->Path(QStringLiteral("no such folder/stream.txt"));
    Click(window, "FollowSaveAs");
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_TRUE(messages_.last().startsWith(QStringLiteral("Unable to save ")));
}

TEST_F(AnalysisTest, FollowStreamNeedsATcpOrUdpPacket) {
    StartView();
    library_->QueueRecord(test::EthernetFrame(0x0806, test::Bytes(28, 0)));
    WaitForPackets(1);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    ASSERT_TRUE(WaitUntil([&] { return !view_->RefillRunning(); }));
    view_->SyncLists();
    Run(kCmdFollowStream);
    EXPECT_EQ(view_->LastFollowWindow(), nullptr);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.last(),
              QStringLiteral("Packet 0 is neither TCP nor UDP: it has no stream to follow."));
}

TEST_F(AnalysisTest, ConversationsSortAndApplyTheChosenOneAsTheDisplayFilter) {
    StartView();
    FeedConversation();
    Run(kCmdConversations);
    ConversationsWindow* window = view_->LastConversationsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window->Counted(); }));

    window->LayerBox()->setCurrentIndex(3); // TCP
    QAbstractItemModel* rows = window->Table()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    // Sorted by packets from A to B, fewest first: the other connection's one packet.
    window->Table()->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("10.0.0.1:1033"));
    EXPECT_EQ(rows->index(1, 2).data().toULongLong(), 3u);
    EXPECT_EQ(rows->index(1, 4).data().toULongLong(), 2u);
    window->Table()->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("10.0.0.1:1032"));

    // Selecting it applies it as the display filter: its five packets only.
    window->Table()->setCurrentIndex(rows->index(0, 0));
    WaitForFilter(5);
    EXPECT_EQ(FilteredNumbers(*view_), (std::vector<std::uint32_t>{0, 2, 3, 4, 5}));
    // Enter on the other one applies that one.
    window->Table()->setCurrentIndex(rows->index(1, 0));
    QTest::keyClick(window->Table(), Qt::Key_Return);
    WaitForFilter(1);
    EXPECT_EQ(FilteredNumbers(*view_), (std::vector<std::uint32_t>{6}));

    // Endpoints of IPv4: hosts 1, 2 and 3.
    window->PageBox()->setCurrentIndex(1);
    window->LayerBox()->setCurrentIndex(1);
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Packets sent"));
}

// The models under Qt's model tester, with the store letting packets go and being
// emptied under the filtered one.
TEST(AnalysisModels, PassTheModelTester) {
    PacketStore store(50);
    const auto udp = analysis::DisplayFilter::Compile(u"udp", analysis::FilterSyntax::Library);
    ASSERT_TRUE(udp.Ok());
    FilteredPacketModel filtered(
        store, udp.filter,
        {QStringLiteral("Index"), QStringLiteral("Summary"), QStringLiteral("MAC")},
        DecodeLevel::Full);
    QAbstractItemModelTester filteredTester(&filtered,
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::uint32_t number = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i, ++number)
            store.AddPacket(number, test::Entry(i % 2 == 0 ? test::Udp4(1, 5, 2, 6, "u")
                                                           : test::Tcp4(1, 5, 2, 6, 1, 0x10, "")));
        filtered.RunToEnd();
        // Of the 50 packets kept, the even ones are UDP.
        EXPECT_EQ(filtered.rowCount(), std::min<int>(25, static_cast<int>(number) / 2));
        EXPECT_EQ(filtered.NumberAt(0), number - std::min<std::uint32_t>(number, 50));
    }
    EXPECT_EQ(filtered.RowOf(number - 2), filtered.rowCount() - 1);
    EXPECT_FALSE(filtered.RowOf(number - 1).has_value()); // TCP
    store.RemoveAllPackets();
    filtered.RunToEnd();
    EXPECT_EQ(filtered.rowCount(), 0);

    analysis::ConversationTable table;
    table.AddPacket(test::Entry(test::Tcp4(1, 5, 2, 6, 1, 0x10, "")));
    table.AddPacket(test::Entry(test::Udp4(3, 7, 4, 8, "")));
    ConversationModel conversations;
    QAbstractItemModelTester conversationsTester(
        &conversations, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const auto page : {ConversationPage::Conversations, ConversationPage::Endpoints}) {
        for (std::size_t l = 0; l < analysis::kConversationLayers; ++l)
            conversations.Show(&table, page, static_cast<analysis::ConversationLayer>(l));
    }
    EXPECT_EQ(conversations.rowCount(), 2); // the UDP endpoints
    EXPECT_EQ(conversations.FilterText(0),
              QStringLiteral("ip and udp and ((src host 10.0.0.3 and src port 7) or (dst host "
                             "10.0.0.3 and dst port 7))"));
}

} // namespace
} // namespace quillet::ui::testing
