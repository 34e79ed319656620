#pragma once

// A list control that the capture thread and the interface thread may use at
// the same time: rows of texts (four columns for the packet list, one for the
// details list), a selection mark, one selected row and focus requests.
//
// Nobody waits on anybody: every operation takes the list's own short lock.
// The Qt model mirrors the list on the interface thread by draining the change
// journal on a timer (TakeJournal) and replaying it as row insertions, removals
// and data changes. A journal that grows past kJournalLimit before it is drained
// collapses into one reset with a snapshot of all rows.
//
// The journal coalesces: between two changes of the rows' count, a cell set
// again, a selection mark, a selection or a focus request replaces the one
// already waiting, and texts set on a row inserted since fill that insertion.
// So the live list, which rewrites its 15 rows in turn, leaves the mirror at
// most one change per cell however fast packets arrive.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

inline constexpr int kListColumnsMax = 4;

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
    // The same with all of the row's texts.
    int InsertRow(int row, ListRow texts);
    // What the capture thread does to the live list for one packet, under one
    // lock: asks for the focus, inserts a row with `texts` at `row` when
    // `insert` is set or `row` is past the end (else overwrites that row's
    // texts), makes it the selection mark and the selected row, and asks for
    // the focus again. Returns the row's index, or -1 for a negative row.
    int ShowLiveRow(int row, bool insert, const ListRow& texts);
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
    // Folds `change` into the change already waiting for the same thing;
    // false when there is none.
    bool Coalesce(ListChange& change);
    // The text of the waiting change that a new text for the cell would
    // replace; null when none waits.
    std::u16string* WaitingText(int row, int column);
    // True while changes are journaled one by one (enabled, not reset).
    [[nodiscard]] bool Journaling() const { return journalEnabled_ && !journalReset_; }
    void ForgetWaiting();
    int InsertLocked(int row, ListRow texts);
    void SetTextLocked(int row, int column, std::u16string_view text);
    void SelectLocked(int row);
    void MarkLocked(int row);
    void FocusLocked();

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
    // Where in the journal the changes that may take a later one's place are,
    // since the last change of the rows' count (kNone: none waits).
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct WaitingCell {
        int row;
        int column;
        std::size_t at;
    };
    std::vector<WaitingCell> waitingCells_;
    // The first rows' cells found without a search (the live list has 15).
    static constexpr int kDirectRows = 16;
    static constexpr std::size_t CellSlot(int row, int column) {
        return static_cast<std::size_t>(row) * kListColumnsMax + static_cast<std::size_t>(column);
    }
    std::array<std::size_t, kDirectRows* kListColumnsMax> waitingCellAt_ = Unset();
    static constexpr std::array<std::size_t, kDirectRows * kListColumnsMax> Unset() {
        std::array<std::size_t, kDirectRows * kListColumnsMax> a{};
        a.fill(kNone);
        return a;
    }
    std::size_t waitingInsert_ = kNone; // the last change, when it is an insertion
    std::size_t waitingMark_ = kNone;
    std::size_t waitingSelect_ = kNone;
    std::size_t waitingFocus_ = kNone;
};

} // namespace quillet
