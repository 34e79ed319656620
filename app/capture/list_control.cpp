#include "app/capture/list_control.h"

#include <algorithm>

namespace quillet {

ListControl::ListControl(int columns) : columns_(std::clamp(columns, 1, kListColumnsMax)) {}

void ListControl::Record(ListChange change) {
    ++version_;
    if (!journalEnabled_ || journalReset_)
        return;
    if (journal_.size() >= kJournalLimit) {
        // The mirror has fallen far behind: one snapshot is cheaper than replaying.
        journal_.clear();
        journalReset_ = true;
        return;
    }
    journal_.push_back(std::move(change));
}

int ListControl::InsertRow(int row, std::u16string text) {
    std::lock_guard lock(mutex_);
    if (row < 0)
        return -1;
    const int at = std::min(row, static_cast<int>(rows_.size()));
    ListRow texts;
    texts[0] = std::move(text);
    rows_.insert(rows_.begin() + at, texts);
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

bool ListControl::SetText(int row, int column, std::u16string text) {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= columns_)
        return false;
    if (!journalEnabled_ || journalReset_) {
        rows_[row][column] = std::move(text);
        ++version_;
        return true;
    }
    rows_[row][column] = text;
    ListChange change;
    change.kind = ListChange::Kind::SetText;
    change.row = row;
    change.column = column;
    change.text = std::move(text);
    Record(std::move(change));
    return true;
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
    if (journalEnabled_ && !journalReset_)
        journal_.clear(); // nothing before a clear matters to the mirror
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
    selectionMark_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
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
    selectedRow_ = (row >= 0 && row < static_cast<int>(rows_.size())) ? row : -1;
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
    ++focusRequests_;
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
    return out;
}

} // namespace quillet
