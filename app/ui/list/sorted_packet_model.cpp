#include "app/ui/list/sorted_packet_model.h"

#include "app/decode/time_text.h"
#include "app/ui/list/packet_rows.h"

#include <QTimer>
#include <algorithm>
#include <numeric>

namespace quillet::ui {
namespace {

// Beyond this many rows changed at once, the whole list is said to have changed.
constexpr int kRowsSignalledOneByOne = 64;

} // namespace

SortedPacketModel::SortedPacketModel(const PacketStore& store, std::shared_ptr<TimeOrigin> origin,
                                     QObject* parent)
    : QAbstractProxyModel(parent), store_(store),
      origin_(origin ? std::move(origin) : std::make_shared<TimeOrigin>()) {}

void SortedPacketModel::SetRows(QAbstractItemModel* model, const PacketRows* rows) {
    beginResetModel();
    if (QAbstractItemModel* old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    rows_ = rows;
    QAbstractProxyModel::setSourceModel(model);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &SortedPacketModel::OnAboutToInsert);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SortedPacketModel::OnInserted);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &SortedPacketModel::OnAboutToRemove);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SortedPacketModel::OnRemoved);
    connect(model, &QAbstractItemModel::dataChanged, this, &SortedPacketModel::OnDataChanged);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            &SortedPacketModel::OnAboutToReset);
    connect(model, &QAbstractItemModel::modelReset, this, &SortedPacketModel::OnReset);
    connect(model, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    numbers_.assign(static_cast<std::size_t>(std::max(0, model->rowCount())), -1);
    times_.assign(numbers_.size(), kNoTime);
    LookUpRows(0, model->rowCount() - 1);
    SortAll();
    originMoved_ = false;
    endResetModel();
}

// The Qt item interface ------------------------------------------------------

QModelIndex SortedPacketModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortedPacketModel::parent(const QModelIndex&) const {
    return {};
}

int SortedPacketModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Sorted, the order holds the rows shown: while the source removes rows it
    // shrinks run by run, before the source's own count.
    return static_cast<int>(sorted_ ? order_.size() : numbers_.size());
}

bool SortedPacketModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0;
}

int SortedPacketModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || sourceModel() == nullptr ? 0 : TimeColumn() + 1;
}

int SortedPacketModel::TimeColumn() const {
    return sourceModel() == nullptr ? 0 : sourceModel()->columnCount();
}

QVariant SortedPacketModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    if (index.column() == TimeColumn())
        return role == Qt::DisplayRole ? QVariant(TimeText(SourceRowAt(index.row()))) : QVariant();
    return sourceModel()->data(mapToSource(index), role);
}

QVariant SortedPacketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == TimeColumn() && sourceModel() != nullptr)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Time")) : QVariant();
    if (orientation == Qt::Horizontal && sourceModel() != nullptr)
        return sourceModel()->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags SortedPacketModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QModelIndex SortedPacketModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || sourceModel() == nullptr || proxyIndex.column() >= TimeColumn())
        return {};
    return sourceModel()->index(SourceRowAt(proxyIndex.row()), proxyIndex.column());
}

QModelIndex SortedPacketModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    const int row = RowOfSource(sourceIndex.row());
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

// The mapping -----------------------------------------------------------------

int SortedPacketModel::SourceRowAt(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    return sorted_ ? order_[static_cast<std::size_t>(row)] : row;
}

int SortedPacketModel::RowOfSource(int sourceRow) const {
    if (sourceRow < 0 || static_cast<std::size_t>(sourceRow) >= numbers_.size())
        return -1;
    if (!sorted_)
        return sourceRow;
    if (placeStale_) {
        place_.assign(numbers_.size(), -1);
        for (std::size_t row = 0; row < order_.size(); ++row)
            place_[static_cast<std::size_t>(order_[row])] = static_cast<int>(row);
        placeStale_ = false;
    }
    return place_[static_cast<std::size_t>(sourceRow)];
}

std::optional<std::uint32_t> SortedPacketModel::PacketNumberAt(int row) const {
    const int source = SourceRowAt(row);
    if (source < 0 || numbers_[static_cast<std::size_t>(source)] < 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(numbers_[static_cast<std::size_t>(source)]);
}

std::optional<CaptureMicros> SortedPacketModel::TimeAt(int row) const {
    const int source = SourceRowAt(row);
    if (source < 0 || times_[static_cast<std::size_t>(source)] == kNoTime)
        return std::nullopt;
    return times_[static_cast<std::size_t>(source)];
}

// Times -----------------------------------------------------------------------

void SortedPacketModel::LookUpRows(int first, int last) {
    if (rows_ == nullptr || last < first)
        return;
    const auto begin = static_cast<std::size_t>(first);
    const auto count = static_cast<std::size_t>(last - first + 1);
    std::vector<std::uint32_t> wanted;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < count; ++i) {
        const auto number = rows_->PacketNumberAt(static_cast<int>(begin + i));
        const std::int64_t value = number ? static_cast<std::int64_t>(*number) : -1;
        // A row that shows the same packet as before keeps its time: the store may
        // have let the packet go since (details mode keeps such rows).
        if (numbers_[begin + i] == value && value >= 0 && times_[begin + i] != kNoTime)
            continue;
        numbers_[begin + i] = value;
        times_[begin + i] = kNoTime;
        if (number) {
            wanted.push_back(*number);
            at.push_back(begin + i);
        }
    }
    if (wanted.empty())
        return;
    const auto found = count == 1 ? std::vector{StoredPacketTime(store_, wanted[0])}
                                  : StoredPacketTimes(store_, wanted);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (found[i]) {
            times_[at[i]] = *found[i];
            NoteOrigin(wanted[i], *found[i]);
        }
    }
}

void SortedPacketModel::NoteOrigin(std::uint32_t number, CaptureMicros time) {
    // Told once the change of rows under way is over (AnnounceTimes).
    if (origin_->Note(store_, number, time))
        originMoved_ = true;
}

void SortedPacketModel::AnnounceTimes(bool previousChanged) {
    if ((originMoved_ && format_ == TimeFormat::SinceFirst) ||
        (previousChanged && format_ == TimeFormat::SincePrevious))
        TimesChanged();
    originMoved_ = false;
}

void SortedPacketModel::TimesChanged() {
    if (rowCount() > 0)
        emit dataChanged(index(0, TimeColumn()), index(rowCount() - 1, TimeColumn()),
                         {Qt::DisplayRole});
}

bool SortedPacketModel::Rising() const {
    if (!rising_) {
        rising_ = std::adjacent_find(numbers_.begin(), numbers_.end(), std::greater_equal<>()) ==
                  numbers_.end();
    }
    return *rising_;
}

int SortedPacketModel::PreviousRow(int sourceRow) const {
    if (Rising())
        return sourceRow - 1;
    // The live list writes its rows in turn: the previous packet is the highest
    // number below this one.
    const std::int64_t number = numbers_[static_cast<std::size_t>(sourceRow)];
    int best = -1;
    for (std::size_t row = 0; row < numbers_.size(); ++row) {
        if (numbers_[row] >= 0 && numbers_[row] < number &&
            (best < 0 || numbers_[row] > numbers_[static_cast<std::size_t>(best)]))
            best = static_cast<int>(row);
    }
    return best;
}

QString SortedPacketModel::TimeText(int sourceRow) const {
    if (sourceRow < 0)
        return {};
    const CaptureMicros time = times_[static_cast<std::size_t>(sourceRow)];
    if (time == kNoTime)
        return {};
    std::optional<CaptureMicros> reference;
    if (format_ == TimeFormat::SinceFirst) {
        reference = origin_->Time();
    } else if (format_ == TimeFormat::SincePrevious) {
        const int previous = PreviousRow(sourceRow);
        if (previous >= 0 && times_[static_cast<std::size_t>(previous)] != kNoTime)
            reference = times_[static_cast<std::size_t>(previous)];
    }
    const std::int64_t zone = format_ == TimeFormat::TimeOfDay ? LocalZoneOffset() : 0;
    return QString::fromStdString(TimeColumnText(format_, time, reference, zone));
}

void SortedPacketModel::SetTimeFormat(TimeFormat format) {
    if (format == format_)
        return;
    format_ = format;
    if (sorted_ && sortColumn_ == TimeColumn()) {
        // Seconds since the previous packet sort otherwise than the capture time.
        Reorder([this] { SortAll(); });
    }
    TimesChanged();
}

// Sorting ---------------------------------------------------------------------

SortChoice SortedPacketModel::Choice() const {
    return {sortColumn_ == 0 || sortColumn_ == TimeColumn(), sortOrder_ == Qt::DescendingOrder};
}

SortKey SortedPacketModel::KeyAt(int sourceRow) const {
    const auto row = static_cast<std::size_t>(sourceRow);
    if (sortColumn_ == 0)
        return {numbers_[row], {}};
    if (sortColumn_ == TimeColumn()) {
        const CaptureMicros time = times_[row];
        if (format_ != TimeFormat::SincePrevious || time == kNoTime)
            return {time, {}};
        const int previous = PreviousRow(sourceRow);
        const CaptureMicros before =
            previous >= 0 ? times_[static_cast<std::size_t>(previous)] : kNoTime;
        return {before == kNoTime ? 0 : time - before, {}};
    }
    return {0, rows_->CellText(sourceRow, sortColumn_)};
}

void SortedPacketModel::SortAll() {
    waiting_ = 0;
    moved_.clear();
    placeStale_ = true;
    if (!sorted_) {
        order_.clear();
        return;
    }
    const auto count = static_cast<int>(numbers_.size());
    if (held_) {
        // Shown as they came until the release.
        order_.resize(static_cast<std::size_t>(count));
        std::iota(order_.begin(), order_.end(), 0);
        sortOnRelease_ = true;
        return;
    }
    order_ = SortRows(
        count, Choice(), [this](int row) { return KeyAt(row); }, rows_->TextsStay());
}

template <typename Change>
void SortedPacketModel::Reorder(Change&& change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(SourceRowAt(index.row()));
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = RowOfSource(sources[static_cast<std::size_t>(i)]);
        after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SortedPacketModel::sort(int column, Qt::SortOrder order) {
    if (sourceModel() == nullptr || column < 0 || column > TimeColumn())
        return;
    Reorder([&] {
        sortColumn_ = column;
        sortOrder_ = order;
        sorted_ = !(column == 0 && order == Qt::AscendingOrder);
        const bool wasHeld = held_;
        held_ = false; // the user asked: sort what is there now
        SortAll();
        held_ = wasHeld;
    });
}

void SortedPacketModel::Hold(bool held) {
    if (held == held_)
        return;
    held_ = held;
    if (!held_ && sorted_) {
        if (sortOnRelease_)
            Reorder([this] { SortAll(); });
        else
            Flush();
    }
    sortOnRelease_ = false;
}

void SortedPacketModel::ScheduleFlush() {
    if (flushQueued_ || held_)
        return;
    flushQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        flushQueued_ = false;
        Flush();
    });
}

void SortedPacketModel::Flush() {
    if (!sorted_ || held_ || (waiting_ == 0 && moved_.empty()))
        return;
    Reorder([this] {
        // The rows to place: those at the end, and those whose key changed.
        std::vector<char> placing(numbers_.size(), 0);
        std::vector<int> rows(order_.end() - static_cast<std::ptrdiff_t>(waiting_), order_.end());
        order_.resize(order_.size() - waiting_);
        for (const int row : rows)
            placing[static_cast<std::size_t>(row)] = 1;
        for (const int row : moved_) {
            if (row >= 0 && static_cast<std::size_t>(row) < placing.size() &&
                placing[static_cast<std::size_t>(row)] == 0) {
                placing[static_cast<std::size_t>(row)] = 1;
                rows.push_back(row);
            }
        }
        if (!moved_.empty()) {
            std::erase_if(order_,
                          [&](int row) { return placing[static_cast<std::size_t>(row)] != 0; });
        }
        PlaceRows(order_, std::move(rows), Choice(), [this](int row) { return KeyAt(row); });
        waiting_ = 0;
        moved_.clear();
        placeStale_ = true;
    });
}

// The source's changes --------------------------------------------------------

void SortedPacketModel::OnAboutToInsert(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (!moved_.empty())
        Flush();
    if (sorted_) {
        // Shown at the end first; the next turn puts them in their places.
        const int end = rowCount();
        beginInsertRows({}, end, end + last - first);
    } else {
        beginInsertRows({}, first, last);
    }
}

void SortedPacketModel::OnInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    const bool appended = static_cast<std::size_t>(first) == numbers_.size();
    const std::int64_t lastBefore = appended && first > 0 ? numbers_.back() : -1;
    numbers_.insert(numbers_.begin() + first, static_cast<std::size_t>(count), -1);
    times_.insert(times_.begin() + first, static_cast<std::size_t>(count), kNoTime);
    LookUpRows(first, last);
    if (appended && rising_.value_or(false)) {
        // Rows appended keep the numbers rising when each is above the one before.
        std::int64_t before = lastBefore;
        for (int row = first; row <= last && *rising_; ++row) {
            rising_ = numbers_[static_cast<std::size_t>(row)] > before;
            before = numbers_[static_cast<std::size_t>(row)];
        }
    } else {
        rising_.reset();
    }
    if (sorted_) {
        // Rows appended move no other row: a live capture's rows cost no pass over all.
        if (!appended) {
            for (int& row : order_) {
                if (row >= first)
                    row += count;
            }
            placeStale_ = true;
        }
        for (int row = first; row <= last; ++row) {
            order_.push_back(row);
            if (!placeStale_)
                place_.push_back(static_cast<int>(order_.size()) - 1);
        }
        waiting_ += static_cast<std::size_t>(count);
        if (held_)
            sortOnRelease_ = sortOnRelease_ || !appended;
        ScheduleFlush();
    }
    endInsertRows();
    AnnounceTimes(!appended);
}

void SortedPacketModel::OnAboutToRemove(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (!sorted_) {
        beginRemoveRows({}, first, last);
        return;
    }
    if (!moved_.empty())
        Flush();
    // The rows shown for source rows first..last, removed from the highest, in runs.
    std::vector<int> shown;
    for (int source = first; source <= last; ++source)
        shown.push_back(RowOfSource(source));
    std::sort(shown.begin(), shown.end(), std::greater<>());
    std::size_t i = 0;
    while (i < shown.size()) {
        std::size_t j = i;
        while (j + 1 < shown.size() && shown[j + 1] == shown[j] - 1)
            ++j;
        const int high = shown[i];
        const int low = shown[j];
        beginRemoveRows({}, low, high);
        const std::size_t tailStart = order_.size() - waiting_;
        const auto inTail = static_cast<std::size_t>(
            std::max(0, high - std::max(low, static_cast<int>(tailStart)) + 1));
        order_.erase(order_.begin() + low, order_.begin() + high + 1);
        waiting_ -= std::min(waiting_, inTail);
        placeStale_ = true;
        endRemoveRows();
        i = j + 1;
    }
}

void SortedPacketModel::OnRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    numbers_.erase(numbers_.begin() + first, numbers_.begin() + last + 1);
    times_.erase(times_.begin() + first, times_.begin() + last + 1);
    rising_.reset();
    if (sorted_) {
        for (int& row : order_) {
            if (row > last)
                row -= count;
        }
        placeStale_ = true;
    } else {
        endRemoveRows();
    }
    AnnounceTimes(true);
    // Sorted by the seconds since the previous packet, the rows that lost their
    // previous one have another key: the row after those removed in arrival order,
    // or any row of the live list, whose rows take turns.
    if (sorted_ && sortColumn_ == TimeColumn() && format_ == TimeFormat::SincePrevious &&
        static_cast<std::size_t>(first) < numbers_.size()) {
        if (held_) {
            sortOnRelease_ = true;
            return;
        }
        if (Rising()) {
            moved_.push_back(first);
        } else {
            for (int row = 0; row < static_cast<int>(numbers_.size()); ++row)
                moved_.push_back(row);
        }
        ScheduleFlush();
    }
}

void SortedPacketModel::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    // A new number in column 0 is another packet: its time is looked up again.
    const bool renumbered = topLeft.column() == 0;
    if (renumbered) {
        LookUpRows(first, last);
        rising_.reset();
    }
    const int lastColumn = renumbered ? TimeColumn() : bottomRight.column();
    if (!sorted_) {
        emit dataChanged(index(first, topLeft.column()), index(last, lastColumn));
    } else if (last - first + 1 > kRowsSignalledOneByOne) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, TimeColumn()));
    } else {
        for (int source = first; source <= last; ++source) {
            const int row = RowOfSource(source);
            if (row >= 0)
                emit dataChanged(index(row, topLeft.column()), index(row, lastColumn));
        }
    }
    AnnounceTimes(renumbered);
    const bool keyChanged =
        (sortColumn_ >= topLeft.column() && sortColumn_ <= bottomRight.column()) ||
        (renumbered && sortColumn_ == TimeColumn());
    if (!sorted_ || !keyChanged)
        return;
    if (held_) {
        sortOnRelease_ = true;
        return;
    }
    for (int source = first; source <= last; ++source)
        moved_.push_back(source);
    ScheduleFlush();
}

void SortedPacketModel::OnAboutToReset() {
    beginResetModel();
}

void SortedPacketModel::OnReset() {
    const auto count = static_cast<std::size_t>(std::max(0, sourceModel()->rowCount()));
    // Rows that show the packet they showed before keep its time (LookUpRows).
    numbers_.resize(count, -1);
    times_.resize(count, kNoTime);
    rising_.reset();
    LookUpRows(0, static_cast<int>(count) - 1);
    SortAll();
    originMoved_ = false; // the reset shows every row anew
    endResetModel();
}

} // namespace quillet::ui
