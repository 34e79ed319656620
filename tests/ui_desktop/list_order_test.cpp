// The packet list sorted by a click on a column header in the real window, while a
// capture goes on: the new packets go to their sorted places, the selected packet
// stays selected and its details stay in the pane.

#include "app/capture/capture_session.h"
#include "app/ui/command_ids.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list_mirror_model.h"
#include "desktop_fixture.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <numeric>

namespace quillet::ui::testing {
namespace {

// A click of the mouse on the header of `column`.
void ClickHeader(QTableView* list, int column) {
    QHeaderView* header = list->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

std::vector<std::uint32_t> ShownNumbers(const SortedPacketModel& shown) {
    std::vector<std::uint32_t> numbers;
    for (int row = 0; row < shown.rowCount(); ++row)
        numbers.push_back(shown.PacketNumberAt(row).value_or(UINT32_MAX));
    return numbers;
}

TEST_F(DesktopViewTest, ALiveCaptureWhileSortedPutsTheNewPacketsInTheirPlaces) {
    StartView();
    // Source ports 2000-2029 first: the summaries of the later ones sort before them.
    Feed(30, 2000);
    WaitForPackets(30);
    Run(kCmdViewPacketDetails); // every kept packet in the list, the capture going on
    SortedPacketModel* shown = view_->ShownPackets();
    QTableView* list = view_->PacketList();

    ClickHeader(list, 1);
    ASSERT_TRUE(WaitUntil([&] { return shown->Sorted(); }));
    EXPECT_EQ(list->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(list->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickHeader(list, 1);
    ASSERT_TRUE(WaitUntil([&] { return shown->SortDirection() == Qt::DescendingOrder; }));
    ClickHeader(list, 1);
    ASSERT_TRUE(WaitUntil([&] { return shown->SortDirection() == Qt::AscendingOrder; }));

    // Packet 12 selected: the details pane shows it.
    const int source = 12;
    list->selectionModel()->setCurrentIndex(shown->index(shown->RowOfSource(source), 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    ASSERT_EQ(view_->LastDetailsKey(), 12);

    Feed(20, 1000);
    WaitForPackets(50);
    ASSERT_TRUE(WaitUntil([&] {
        view_->SyncLists();
        return shown->rowCount() == 50;
    }));
    std::vector<std::uint32_t> expected;
    for (std::uint32_t k = 30; k < 50; ++k)
        expected.push_back(k);
    for (std::uint32_t k = 0; k < 30; ++k)
        expected.push_back(k);
    EXPECT_EQ(ShownNumbers(*shown), expected);
    EXPECT_EQ(view_->SelectedPacketNumber(), 12u);
    EXPECT_EQ(view_->LastDetailsKey(), 12);

    // The Index column gives the arrival order back.
    ClickHeader(list, 0);
    ASSERT_TRUE(WaitUntil([&] { return !shown->Sorted(); }));
    std::vector<std::uint32_t> arrival(50);
    std::iota(arrival.begin(), arrival.end(), 0u);
    EXPECT_EQ(ShownNumbers(*shown), arrival);
    EXPECT_EQ(view_->SelectedPacketNumber(), 12u);
}

} // namespace
} // namespace quillet::ui::testing
