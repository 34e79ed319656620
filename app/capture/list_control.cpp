#include "app/capture/list_control.h"

#include <algorithm>

namespace quillet {

ListControl::ListControl(int columns) : columns_(std::clamp(columns, 1, kListColumnsMax)) {}

namespace {

// More waiting cells than this are not looked through; their changes just
// queue (a refill rewriting every row, not the live list).
constexpr std::size_t kWaitingCellsMax = 64;

bool ChangesRowCount(ListChange::Kind kind) {
    return kind == ListChange::Kind::Insert || kind == ListChange::Kind::Remove ||
           kind == ListChange::Kind::Clear;
}

} // namespace

void ListControl::ForgetWaiting() {
    for (const WaitingCell& cell : waitingCells_) {
        if (cell.row < kDirectRows)
            waitingCellAt_[CellSlot(cell.row, cell.column)] = kNone;
    }
    waitingCells_.clear();
    waitingInsert_ = waitingMark_ = waitingSelect_ = waitingFocus_ = kNone;
}

std::u16string* ListControl::WaitingText(int row, int column) {
    if (waitingInsert_ != kNone && journal_[waitingInsert_].row == row)
        return &journal_[waitingInsert_].texts[static_cast<std::size_t>(column)];
    if (row < kDirectRows) {
        const std::size_t at = waitingCellAt_[CellSlot(row, column)];
        return at == kNone ? nullptr : &journal_[at].text;
    }
    for (const WaitingCell& cell : waitingCells_) {
        if (cell.row == row && cell.column == column)
            return &journal_[cell.at].text;
    }
    return nullptr;
}

bool ListControl::Coalesce(ListChange& change) {
    switch (change.kind) {
    case ListChange::Kind::SetText:
        if (std::u16string* waiting = WaitingText(change.row, change.column)) {
            *waiting = std::move(change.text);
            return true;
        }
        return false;
    case ListChange::Kind::SelectionMark:
        if (waitingMark_ == kNone)
            return false;
        journal_[waitingMark_].row = change.row;
        return true;
    case ListChange::Kind::Select:
        if (waitingSelect_ == kNone)
            return false;
        journal_[waitingSelect_].row = change.row;
        return true;
    case ListChange::Kind::Focus:
        return waitingFocus_ != kNone;
    default:
        return false;
    }
}

void ListControl::Record(ListChange change) {
    ++version_;
    if (!journalEnabled_ || journalReset_)
        return;
    if (Coalesce(change))
        return;
    if (journal_.size() >= kJournalLimit) {
        // The mirror has fallen far behind: one snapshot is cheaper than replaying.
        journal_.clear();
        ForgetWaiting();
        journalReset_ = true;
        return;
    }
    const std::size_t at = journal_.size();
    if (ChangesRowCount(change.kind))
        ForgetWaiting(); // row numbers before this change mean other rows after it
    switch (change.kind) {
    case ListChange::Kind::Insert:
        waitingInsert_ = at;
        break;
    case ListChange::Kind::SetText:
        if (waitingCells_.size() < kWaitingCellsMax) {
            waitingCells_.push_back({change.row, change.column, at});
            if (change.row < kDirectRows)
                waitingCellAt_[CellSlot(change.row, change.column)] = at;
        }
        break;
    case ListChange::Kind::SelectionMark:
        waitingMark_ = at;
        break;
    case ListChange::Kind::Select:
        waitingSelect_ = at;
        break;
    case ListChange::Kind::Focus:
        waitingFocus_ = at;
        break;
    default:
        break;
    }
    journal_.push_back(std::move(change));
}

int ListControl::InsertRow(int row, std::u16string text) {
    ListRow texts;
    texts[0] = std::move(text);
    return InsertRow(row, std::move(texts));
}

int ListControl::InsertRow(int row, ListRow texts) {
    std::lock_guard lock(mutex_);
    return InsertLocked(row, std::move(texts));
}

int ListControl::InsertLocked(int row, ListRow texts) {
    if (row < 0)
        return -1;
    for (int column = columns_; column < kListColumnsMax; ++column)
        texts[static_cast<std::size_t>(column)].clear();
    const int at = std::min(row, static_cast<int>(rows_.size()));
    if (!journalEnabled_ || journalReset_) {
        rows_.insert(rows_.begin() + at, std::move(texts));
    } else {
        rows_.insert(rows_.begin() + at, texts);
    }
    if (selectionMark_ >= at)
        ++selectionMark_;
    if (selectedRow_ >= at)
        ++selectedRow_;
    ListChange change;
    change.kind = ListChange::Kind::Insert;
    change.row = at;
    change.texts = std::move(texts);
    Record(std::move(change));
    return at;
}

int ListControl::ShowLiveRow(int row, bool insert, const ListRow& texts) {
    std::lock_guard lock(mutex_);
    if (row < 0)
        return -1;
    FocusLocked();
    if (insert || row >= static_cast<int>(rows_.size())) {
        row = InsertLocked(row, texts);
    } else {
        // Overwritten in place: the row's strings keep their storage.
        for (int column = 0; column < columns_; ++column)
            SetTextLocked(row, column, texts[static_cast<std::size_t>(column)]);
    }
    MarkLocked(row);
    SelectLocked(row);
    FocusLocked();
    return row;
}

bool ListControl::SetText(int row, int column, std::u16string text) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_)
        return false;
    SetTextLocked(row, column, text);
    return true;
}

void ListControl::SetTextLocked(int row, int column, std::u16string_view text) {
    rows_[row][column].assign(text);
    if (Journaling()) {
        if (std::u16string* waiting = WaitingText(row, column)) {
            waiting->assign(text);
        } else {
            ListChange change;
            change.kind = ListChange::Kind::SetText;
            change.row = row;
            change.column = column;
            change.text.assign(text);
            Record(std::move(change));
            return;
        }
    }
    ++version_;
}

bool ListControl::DeleteRow(int row) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return false;
    rows_.erase(rows_.begin() + row);
    auto follow = [row](int& index) {
        if (index == row)
            index = -1;
        else if (index > row)
            --index;
    };
    follow(selectionMark_);
    follow(selectedRow_);
    ListChange change;
    change.kind = ListChange::Kind::Remove;
    change.row = row;
    Record(std::move(change));
    return true;
}

void ListControl::DeleteAllRows() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    selectionMark_ = -1;
    selectedRow_ = -1;
    if (journalEnabled_ && !journalReset_) {
        journal_.clear(); // nothing before a clear matters to the mirror
        ForgetWaiting();
    }
    ListChange change;
    change.kind = ListChange::Kind::Clear;
    Record(std::move(change));
}

int ListControl::RowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::u16string ListControl::Text(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_)
        return {};
    return rows_[row][column];
}

std::vector<ListRow> ListControl::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void ListControl::SetSelectionMark(int row) {
    std::lock_guard lock(mutex_);
    MarkLocked(row);
}

void ListControl::MarkLocked(int row) {
    selectionMark_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
    if (!Journaling()) {
        ++version_;
        return;
    }
    ListChange change;
    change.kind = ListChange::Kind::SelectionMark;
    change.row = selectionMark_;
    Record(std::move(change));
}

int ListControl::SelectionMark() const {
    std::lock_guard lock(mutex_);
    return selectionMark_;
}

void ListControl::Select(int row) {
    std::lock_guard lock(mutex_);
    SelectLocked(row);
}

void ListControl::SelectLocked(int row) {
    selectedRow_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
    if (!Journaling()) {
        ++version_;
        return;
    }
    ListChange change;
    change.kind = ListChange::Kind::Select;
    change.row = selectedRow_;
    Record(std::move(change));
}

int ListControl::SelectedRow() const {
    std::lock_guard lock(mutex_);
    return selectedRow_;
}

void ListControl::Focus() {
    std::lock_guard lock(mutex_);
    FocusLocked();
}

void ListControl::FocusLocked() {
    ++focusRequests_;
    if (!Journaling()) {
        ++version_;
        return;
    }
    ListChange change;
    change.kind = ListChange::Kind::Focus;
    Record(std::move(change));
}

std::uint64_t ListControl::FocusRequests() const {
    std::lock_guard lock(mutex_);
    return focusRequests_;
}

std::uint64_t ListControl::Version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void ListControl::EnableJournal(bool enabled) {
    std::lock_guard lock(mutex_);
    journalEnabled_ = enabled;
    journal_.clear();
    ForgetWaiting();
    journalReset_ = enabled;
}

ListJournal ListControl::TakeJournal() {
    std::lock_guard lock(mutex_);
    ListJournal out;
    if (journalReset_) {
        out.reset = true;
        out.rows = rows_;
        out.selectionMark = selectionMark_;
        out.selectedRow = selectedRow_;
        journalReset_ = false;
    } else {
        out.changes.swap(journal_);
        out.selectionMark = selectionMark_;
        out.selectedRow = selectedRow_;
    }
    journal_.clear();
    ForgetWaiting();
    return out;
}

} // namespace quillet
