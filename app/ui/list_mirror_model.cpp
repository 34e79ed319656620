#include "app/ui/list_mirror_model.h"

#include <algorithm>
#include <cstdint>

namespace quillet::ui {
namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

ListMirrorModel::ListMirrorModel(std::shared_ptr<ListControl> list, QStringList headers,
                                 QObject* parent)
    : QAbstractTableModel(parent), list_(std::move(list)), headers_(std::move(headers)) {
    list_->EnableJournal(true);
    connect(&poll_, &QTimer::timeout, this, &ListMirrorModel::Sync);
    // Often enough for the list to look live; each tick replays a batch of changes.
    poll_.start(40);
    Sync();
}

ListMirrorModel::~ListMirrorModel() {
    list_->EnableJournal(false);
}

void ListMirrorModel::SetPollInterval(int milliseconds) {
    if (milliseconds <= 0) {
        poll_.stop();
    } else {
        poll_.start(milliseconds);
    }
}

int ListMirrorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListMirrorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_->ColumnCount();
}

QString ListMirrorModel::Text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
        column >= list_->ColumnCount()) {
        return {};
    }
    return ToQString(rows_[row][column]);
}

std::optional<std::uint32_t> ListMirrorModel::PacketNumberAt(int row) const {
    const std::u16string_view text = CellText(row, 0);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t number = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    if (number > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

std::u16string_view ListMirrorModel::CellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 ||
        column >= list_->ColumnCount()) {
        return {};
    }
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

QVariant ListMirrorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    return Text(index.row(), index.column());
}

QVariant ListMirrorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headers_.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return headers_[section];
}

void ListMirrorModel::Sync() {
    ListJournal journal = list_->TakeJournal();
    if (journal.reset) {
        beginResetModel();
        rows_ = std::move(journal.rows);
        endResetModel();
        emit SelectionMarkChanged(journal.selectionMark);
        emit RowSelected(journal.selectedRow);
        return;
    }
    for (const ListChange& change : journal.changes) {
        Replay(change);
    }
}

void ListMirrorModel::Replay(const ListChange& change) {
    const int count = static_cast<int>(rows_.size());
    switch (change.kind) {
    case ListChange::Kind::Insert: {
        const int row = std::clamp(change.row, 0, count);
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, change.texts);
        endInsertRows();
        break;
    }
    case ListChange::Kind::Remove:
        if (change.row >= 0 && change.row < count) {
            beginRemoveRows({}, change.row, change.row);
            rows_.erase(rows_.begin() + change.row);
            endRemoveRows();
        }
        break;
    case ListChange::Kind::SetText:
        if (change.row >= 0 && change.row < count && change.column >= 0 &&
            change.column < list_->ColumnCount()) {
            rows_[change.row][change.column] = change.text;
            const QModelIndex cell = index(change.row, change.column);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
        break;
    case ListChange::Kind::Clear:
        if (count > 0) {
            beginRemoveRows({}, 0, count - 1);
            rows_.clear();
            endRemoveRows();
        }
        break;
    case ListChange::Kind::SelectionMark:
        emit SelectionMarkChanged(change.row);
        break;
    case ListChange::Kind::Select:
        emit RowSelected(change.row);
        break;
    case ListChange::Kind::Focus:
        emit FocusRequested();
        break;
    }
}

} // namespace quillet::ui
