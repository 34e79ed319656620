#include "app/capture/list_control.h"

#include <gtest/gtest.h>
#include <thread>

namespace quillet {
namespace {

// Replays a journal onto a mirror the way the Qt model does.
void Apply(const ListJournal& j, std::vector<ListRow>& mirror) {
    if (j.reset)
        mirror = j.rows;
    for (const ListChange& c : j.changes) {
        switch (c.kind) {
        case ListChange::Kind::Insert:
            mirror.insert(mirror.begin() + c.row, c.texts);
            break;
        case ListChange::Kind::Remove:
            mirror.erase(mirror.begin() + c.row);
            break;
        case ListChange::Kind::SetText:
            mirror[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)] = c.text;
            break;
        case ListChange::Kind::Clear:
            mirror.clear();
            break;
        default:
            break;
        }
    }
}

TEST(ListControl, InsertPastTheEndAppendsAndBadRowsAreRefused) {
    ListControl list(3);
    EXPECT_EQ(list.InsertRow(5, u"0"), 0);
    EXPECT_EQ(list.InsertRow(0, u"1"), 0);
    EXPECT_EQ(list.InsertRow(-1, u"x"), -1);
    EXPECT_EQ(list.Text(1, 0), u"0");
    EXPECT_FALSE(list.SetText(2, 0, u"y"));
    EXPECT_FALSE(list.SetText(0, 3, u"y"));
    EXPECT_EQ(list.Text(0, 7), u"");
    EXPECT_FALSE(list.DeleteRow(2));
}

TEST(ListControl, SelectionFollowsInsertsAndDeletes) {
    ListControl list(3);
    for (int i = 0; i < 4; ++i)
        list.InsertRow(i, u"r");
    list.Select(2);
    list.SetSelectionMark(2);
    list.InsertRow(0, u"new");
    EXPECT_EQ(list.SelectedRow(), 3);
    list.DeleteRow(0);
    EXPECT_EQ(list.SelectionMark(), 2);
    list.DeleteRow(2);
    EXPECT_EQ(list.SelectedRow(), -1);
    EXPECT_EQ(list.SelectionMark(), -1);
}

TEST(ListControl, JournalReplayGivesTheSameRows) {
    ListControl list(3);
    list.EnableJournal(true);
    std::vector<ListRow> mirror;
    Apply(list.TakeJournal(), mirror);
    list.InsertRow(0, u"0");
    list.SetText(0, 1, u"UDP");
    list.InsertRow(1, u"1");
    list.InsertRow(0, u"x");
    list.DeleteRow(0);
    Apply(list.TakeJournal(), mirror);
    EXPECT_EQ(mirror, list.Rows());
    list.DeleteAllRows();
    list.InsertRow(0, u"after clear");
    Apply(list.TakeJournal(), mirror);
    EXPECT_EQ(mirror, list.Rows());
}

TEST(ListControl, AJournalThatOverflowsBecomesOneReset) {
    ListControl list(3);
    list.EnableJournal(true);
    (void)list.TakeJournal();
    for (std::size_t i = 0; i < ListControl::kJournalLimit + 10; ++i)
        list.InsertRow(0, u"r");
    ListJournal j = list.TakeJournal();
    EXPECT_TRUE(j.reset);
    EXPECT_TRUE(j.changes.empty());
    EXPECT_EQ(j.rows.size(), ListControl::kJournalLimit + 10);
}

TEST(ListControl, WriterAndMirrorOnTwoThreads) {
    ListControl list(3);
    list.EnableJournal(true);
    std::vector<ListRow> mirror;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) {
            const int row = i % 15;
            if (row >= list.RowCount())
                list.InsertRow(row, u"n");
            else
                list.SetText(row, 0, u"m");
            list.SetText(row, 1, u"summary");
            list.Select(row);
        }
        done = true;
    });
    while (!done)
        Apply(list.TakeJournal(), mirror);
    writer.join();
    Apply(list.TakeJournal(), mirror);
    EXPECT_EQ(mirror, list.Rows());
}

} // namespace
} // namespace quillet
