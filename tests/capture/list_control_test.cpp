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

// The mirror's selection as the journal's changes leave it.
struct MirrorMarks {
    int mark = -1;
    int selected = -1;
    std::size_t focusRequests = 0;
};

// Rows, selection mark and selection as a view replays them: the marks
// follow inserted and removed rows as the list's own do.
void ApplyWithMarks(const ListJournal& j, std::vector<ListRow>& mirror, MirrorMarks& m) {
    if (j.reset) {
        mirror = j.rows;
        m.mark = j.selectionMark;
        m.selected = j.selectedRow;
    }
    for (const ListChange& c : j.changes) {
        ListJournal one;
        one.changes.push_back(c);
        Apply(one, mirror);
        for (int* index : {&m.mark, &m.selected}) {
            if (c.kind == ListChange::Kind::Insert && *index >= c.row)
                ++*index;
            else if (c.kind == ListChange::Kind::Remove && *index == c.row)
                *index = -1;
            else if (c.kind == ListChange::Kind::Remove && *index > c.row)
                --*index;
            else if (c.kind == ListChange::Kind::Clear)
                *index = -1;
        }
        if (c.kind == ListChange::Kind::SelectionMark)
            m.mark = c.row;
        else if (c.kind == ListChange::Kind::Select)
            m.selected = c.row;
        else if (c.kind == ListChange::Kind::Focus)
            ++m.focusRequests;
    }
}

TEST(ListControl, TheLiveListLeavesOneChangePerCellWhateverThePacketRate) {
    ListControl list(3);
    list.EnableJournal(true);
    std::vector<ListRow> mirror;
    MirrorMarks marks;
    Apply(list.TakeJournal(), mirror);
    // As the capture thread shows packets: 15 new rows, then the rows reused
    // in turn, far more packets than the journal holds changes.
    for (std::uint32_t number = 0; number < 20000; ++number) {
        if (number == 15)
            ApplyWithMarks(list.TakeJournal(), mirror, marks);
        const std::uint32_t cursor = number < 15 ? number : number % 15;
        ListRow texts{std::u16string(u"n") + static_cast<char16_t>(u'0' + number % 10),
                      u"UDP " + std::u16string(1, static_cast<char16_t>(u'a' + number % 26)),
                      u"mac"};
        EXPECT_EQ(list.ShowLiveRow(static_cast<int>(cursor), cursor == number, texts),
                  static_cast<int>(cursor));
    }
    const ListJournal j = list.TakeJournal();
    EXPECT_FALSE(j.reset);
    EXPECT_LE(j.changes.size(), 15u * 3u + 3u); // each cell, the mark, the selection, the focus
    marks.focusRequests = 0;
    ApplyWithMarks(j, mirror, marks);
    EXPECT_EQ(mirror, list.Rows());
    EXPECT_EQ(marks.mark, list.SelectionMark());
    EXPECT_EQ(marks.selected, 19999 % 15);
    EXPECT_EQ(marks.focusRequests, 1u);
    EXPECT_EQ(list.FocusRequests(), 40000u);
}

// Coalescing never changes what the mirror ends up with: random changes, the
// journal taken at random moments, rows and selection compared each time.
TEST(ListControl, ACoalescedJournalReplaysToTheSameList) {
    ListControl list(3);
    list.EnableJournal(true);
    std::vector<ListRow> mirror;
    MirrorMarks marks;
    std::uint32_t random = 12345;
    auto next = [&](std::uint32_t n) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % n;
    };
    for (int step = 0; step < 20000; ++step) {
        const int count = list.RowCount();
        const int row = static_cast<int>(next(static_cast<std::uint32_t>(count + 2)));
        // Texts of 0 to 19 units: a cell is overwritten by shorter and longer ones.
        const std::u16string text(next(20), static_cast<char16_t>(u'a' + next(26)));
        switch (next(10)) {
        case 0:
        case 1:
            list.InsertRow(row, text);
            break;
        case 2:
            list.DeleteRow(row);
            break;
        case 3:
        case 4:
        case 5:
            list.SetText(row, static_cast<int>(next(3)), text);
            break;
        case 6:
            list.SetSelectionMark(row);
            break;
        case 7:
            list.Select(row);
            break;
        case 8:
            list.ShowLiveRow(row, next(2) == 0, ListRow{text, text, text});
            break;
        default:
            if (next(50) == 0)
                list.DeleteAllRows();
            else
                list.Focus();
            break;
        }
        if (next(25) == 0) {
            ApplyWithMarks(list.TakeJournal(), mirror, marks);
            ASSERT_EQ(mirror, list.Rows()) << step;
            ASSERT_EQ(marks.mark, list.SelectionMark()) << step;
            ASSERT_EQ(marks.selected, list.SelectedRow()) << step;
        }
    }
}

} // namespace
} // namespace quillet
