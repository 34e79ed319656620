#pragma once

// A list control that the capture thread and the interface thread may use at
// the same time: rows of texts (three columns for the packet list, one for the
// details list), a selection mark, one selected row and focus requests.
//
// Nobody waits on anybody: every operation takes the list's own short lock.
// The Qt model mirrors the list on the interface thread by draining the change
// journal on a timer (TakeJournal) and replaying it as row insertions, removals
// and data changes. A journal that grows past kJournalLimit before it is drained
// collapses into one reset with a snapshot of all rows.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quillet {

inline constexpr int kListColumnsMax = 3;

using ListRow = std::array<std::u16string, kListColumnsMax>;

struct ListChange {
    enum class Kind : std::uint8_t {
        Insert,        // row inserted at `row` with `texts`
        Remove,        // row `row` deleted
        SetText,       // column `column` of `row` set to `text`
        Clear,         // all rows deleted
        SelectionMark, // the selection mark became `row` (-1: none)
        Select,        // `row` became the selected, focused row (-1: none)
        Focus,         // the list asked for the keyboard focus
    };
    Kind kind = Kind::Insert;
    int row = -1;
    int column = 0;
    std::u16string text; // SetText
    ListRow texts;       // Insert
};

struct ListJournal {
    // When set, `changes` is empty and `rows`, `selectionMark` and `selectedRow`
    // hold the whole list as it is now; the mirror starts again from them.
    bool reset = false;
    std::vector<ListRow> rows;
    int selectionMark = -1;
    int selectedRow = -1;
    std::vector<ListChange> changes; // oldest first
};

class ListControl {
public:
    static constexpr std::size_t kJournalLimit = 4096;

    explicit ListControl(int columns = kListColumnsMax);

    ListControl(const ListControl&) = delete;
    ListControl& operator=(const ListControl&) = delete;

    [[nodiscard]] int ColumnCount() const { return columns_; }

    // Inserts a row at `row` with `text` in column 0 (a position past the end
    // appends). Returns the row's index, or -1 for a negative position.
    int InsertRow(int row, std::u16string text);
    // False for a row or column that does not exist.
    bool SetText(int row, int column, std::u16string text);
    bool DeleteRow(int row);
    void DeleteAllRows();

    [[nodiscard]] int RowCount() const;
    // The empty text for a row or column that does not exist.
    [[nodiscard]] std::u16string Text(int row, int column) const;
    [[nodiscard]] std::vector<ListRow> Rows() const;

    void SetSelectionMark(int row);
    [[nodiscard]] int SelectionMark() const;
    // Gives `row` the selected and focused states (single selection; -1 clears).
    void Select(int row);
    [[nodiscard]] int SelectedRow() const;
    // Asks for the keyboard focus; the mirror passes it on to the widget.
    void Focus();
    [[nodiscard]] std::uint64_t FocusRequests() const;

    // Incremented by every change; lets a poller skip an unchanged list.
    [[nodiscard]] std::uint64_t Version() const;

    // The journal is kept only while enabled (the Qt model enables it; a
    // headless list does not need one). Enabling starts with a reset.
    void EnableJournal(bool enabled);
    // Everything that changed since the last call.
    [[nodiscard]] ListJournal TakeJournal();

private:
    void Record(ListChange change);

    const int columns_;
    mutable std::mutex mutex_;
    std::vector<ListRow> rows_;
    int selectionMark_ = -1;
    int selectedRow_ = -1;
    std::uint64_t focusRequests_ = 0;
    std::uint64_t version_ = 0;
    bool journalEnabled_ = false;
    bool journalReset_ = false;
    std::vector<ListChange> journal_;
};

} // namespace quillet
