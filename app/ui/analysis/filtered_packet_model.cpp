#include "app/ui/analysis/filtered_packet_model.h"

#include "app/capture/list_row_writer.h"
#include "app/capture/packet_store.h"
#include "app/decode/format_packet_row.h"

#include <algorithm>

namespace quillet::ui {
namespace {

constexpr std::size_t kMostCachedRows = 4096;

} // namespace

FilteredPacketModel::FilteredPacketModel(const PacketStore& store,
                                         std::shared_ptr<const analysis::DisplayFilter> filter,
                                         QStringList headers, DecodeLevel level, QObject* parent)
    : QAbstractTableModel(parent), store_(store), run_(std::move(filter)),
      headers_(std::move(headers)), level_(level), clears_(store.Clears()) {
    connect(&timer_, &QTimer::timeout, this, [this] { Update(); });
}

void FilteredPacketModel::Start() {
    timer_.start(0);
}

void FilteredPacketModel::SetDecodeLevel(DecodeLevel level) {
    if (level == level_)
        return;
    level_ = level;
    texts_.clear();
    if (shown_ > 0)
        emit dataChanged(index(0, 1), index(static_cast<int>(shown_) - 1, columnCount() - 1));
}

void FilteredPacketModel::RunToEnd() {
    do {
        Update(1000);
    } while (!caughtUp_);
}

void FilteredPacketModel::Restart() {
    beginResetModel();
    run_.Restart();
    shown_ = 0;
    texts_.clear();
    endResetModel();
}

void FilteredPacketModel::Update(int budgetMs) {
    const std::size_t shownBefore = shown_;
    // A store emptied (Clear View, a file opened) numbers from 0 again.
    if (store_.Clears() != clears_) {
        clears_ = store_.Clears();
        Restart();
    }
    // The rows of packets the store has let go leave the list.
    if (const std::optional<std::uint32_t> oldest = store_.OldestNumber()) {
        const auto& matches = run_.Matches();
        const auto gone = static_cast<int>(
            std::lower_bound(matches.begin(), matches.end(), *oldest) - matches.begin());
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            run_.DropBefore(*oldest);
            shown_ -= static_cast<std::size_t>(gone);
            endRemoveRows();
        }
    }
    QElapsedTimer clock;
    clock.start();
    caughtUp_ = false;
    for (;;) {
        const std::size_t seen = run_.RunSlice(store_, kSlicePackets);
        const std::size_t after = run_.Matches().size();
        if (after > shown_) {
            // The run's list holds the new rows already; the model shows them from here.
            beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(after - 1));
            shown_ = after;
            endInsertRows();
        }
        if (seen < kSlicePackets) {
            caughtUp_ = true;
            break;
        }
        if (clock.elapsed() >= budgetMs)
            break;
    }
    if (timer_.isActive())
        timer_.setInterval(caughtUp_ ? kFollowMs : 0);
    if (shown_ != shownBefore || caughtUp_)
        emit RowsChanged();
}

int FilteredPacketModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int FilteredPacketModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant FilteredPacketModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return Text(index.row(), index.column());
}

QVariant FilteredPacketModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= headers_.size())
        return {};
    return headers_.at(section);
}

std::optional<std::uint32_t> FilteredPacketModel::NumberAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_)
        return std::nullopt;
    return run_.Matches()[static_cast<std::size_t>(row)];
}

std::optional<int> FilteredPacketModel::RowOf(std::uint32_t number) const {
    const auto& matches = run_.Matches();
    const auto end = matches.begin() + static_cast<std::ptrdiff_t>(shown_);
    const auto it = std::lower_bound(matches.begin(), end, number);
    if (it == end || *it != number)
        return std::nullopt;
    return static_cast<int>(it - matches.begin());
}

QString FilteredPacketModel::Text(int row, int column) const {
    const auto number = NumberAt(row);
    if (!number || column < 0 || column >= headers_.size() || column >= kListColumnsMax)
        return {};
    if (column == 0)
        return QString::number(*number);
    const std::u16string& text = Texts(*number)[static_cast<std::size_t>(column)];
    return QString::fromStdU16String(text);
}

std::u16string_view FilteredPacketModel::CellText(int row, int column) const {
    const auto number = NumberAt(row);
    if (!number || column < 0 || column >= headers_.size() || column >= kListColumnsMax)
        return {};
    if (column == 0) {
        numberText_ = QString::number(*number).toStdU16String();
        return numberText_;
    }
    return Texts(*number)[static_cast<std::size_t>(column)];
}

const ListRow& FilteredPacketModel::Texts(std::uint32_t number) const {
    if (auto it = texts_.find(number); it != texts_.end())
        return it->second;
    if (texts_.size() >= kMostCachedRows)
        texts_.clear();
    ListRow& row = texts_[number];
    bool kept = false;
    store_.VisitFrom(number, 1, [&](std::uint32_t found, const PacketEntry& entry) {
        if (found != number)
            return;
        kept = true;
        // A row made again is not counted again: no counters.
        ListRowWriter writer(nullptr, -1, &row);
        FormatPacketRowFromRecord(ByteView(entry.Bytes()), writer, nullptr, level_);
    });
    if (!kept)
        row[kSummaryColumn] = u"(no longer kept)";
    return row;
}

} // namespace quillet::ui
