#pragma once

// SortedPacketModel: the packet list as the window shows it, over the model that
// holds its rows in arrival order (the list's mirror, or the display filter's
// model). It adds the time column, and it sorts the rows by a column when the
// user asks: the one row mapping between what the list shows and the rows under
// it, which selection, the details pane, Find and Go To go through.
//
// Sorted, the order is a vector of source rows, made by a stable sort on keys
// taken once per row (numbers for the packet number and the time, texts for the
// others). Rows that come later (a live capture, a refill) are first shown at the
// end and then, once per turn of the event loop, put into their sorted places in
// one move; while the model is held (a refill running) they wait at the end, and
// the release sorts once. Sorting by the number column ascending is the arrival
// order itself: no vector at all.

#include "app/ui/list/row_order.h"
#include "app/ui/list/time_column.h"

#include <QAbstractProxyModel>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {
class PacketStore;
}

namespace quillet::ui {

class PacketRows;

class SortedPacketModel final : public QAbstractProxyModel {
    Q_OBJECT

public:
    // The times come from `store` (which outlives the model) when rows arrive; the
    // first packet's time is shared through `origin`.
    SortedPacketModel(const PacketStore& store, std::shared_ptr<TimeOrigin> origin,
                      QObject* parent = nullptr);

    // Shows `model`, which is `rows` as well (both outlive this model, or are
    // replaced first).
    void SetRows(QAbstractItemModel* model, const PacketRows* rows);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    // Sorts by `column`; the number column ascending gives the arrival order back.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The column after the source's: the capture time.
    [[nodiscard]] int TimeColumn() const;
    void SetTimeFormat(TimeFormat format);
    [[nodiscard]] TimeFormat Format() const { return format_; }
    // The column sorted by (-1: none yet) and the direction.
    [[nodiscard]] int SortColumn() const { return sortColumn_; }
    [[nodiscard]] Qt::SortOrder SortDirection() const { return sortOrder_; }
    // Whether the rows are shown in another order than their arrival.
    [[nodiscard]] bool Sorted() const { return sorted_; }

    // The store's number of the packet shown in `row`.
    [[nodiscard]] std::optional<std::uint32_t> PacketNumberAt(int row) const;
    // The source row shown in `row`, and the row showing a source row (-1: none).
    [[nodiscard]] int SourceRowAt(int row) const;
    [[nodiscard]] int RowOfSource(int sourceRow) const;
    // The capture time of the packet shown in `row`.
    [[nodiscard]] std::optional<CaptureMicros> TimeAt(int row) const;

    // While held, rows that arrive stay at the end; the release sorts them in.
    void Hold(bool held);
    // Puts the rows that arrived since the last turn into their places now.
    void Flush();

private:
    void OnAboutToInsert(const QModelIndex& parent, int first, int last);
    void OnInserted(const QModelIndex& parent, int first, int last);
    void OnAboutToRemove(const QModelIndex& parent, int first, int last);
    void OnRemoved(const QModelIndex& parent, int first, int last);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void OnAboutToReset();
    void OnReset();

    // Looks up the numbers and times of source rows first..last.
    void LookUpRows(int first, int last);
    void NoteOrigin(std::uint32_t number, CaptureMicros time);
    // After a change of rows: the time column's texts that it changed are told.
    void AnnounceTimes(bool previousChanged);
    [[nodiscard]] SortChoice Choice() const;
    [[nodiscard]] SortKey KeyAt(int sourceRow) const;
    // The source row of the packet shown before this one in arrival (-1: none).
    [[nodiscard]] int PreviousRow(int sourceRow) const;
    // Whether the source's numbers rise from row to row (found once, then kept).
    [[nodiscard]] bool Rising() const;
    [[nodiscard]] QString TimeText(int sourceRow) const;
    // Changes the order under a layout change, carrying the selection along.
    template <typename Change>
    void Reorder(Change&& change);
    void SortAll();
    void ScheduleFlush();
    void TimesChanged();

    const PacketStore& store_;
    std::shared_ptr<TimeOrigin> origin_;
    const PacketRows* rows_ = nullptr;

    // Per source row: the packet's number (-1: none) and capture time (kNoTime).
    static constexpr CaptureMicros kNoTime = INT64_MIN;
    std::vector<std::int64_t> numbers_;
    std::vector<CaptureMicros> times_;
    // Whether the source's numbers rise from row to row (as in details mode); the
    // live list reuses its rows, so there the previous packet is searched for.
    mutable std::optional<bool> rising_;

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sorted_ = false;
    // Sorted: the source row of each row shown; the last `waiting_` are not yet in
    // their places. `place_` is its inverse, made again when `placeStale_`.
    std::vector<int> order_;
    std::size_t waiting_ = 0;
    std::vector<int> moved_; // source rows whose key changed
    mutable std::vector<int> place_;
    mutable bool placeStale_ = true;
    bool held_ = false;
    bool sortOnRelease_ = false;
    bool flushQueued_ = false;
    bool originMoved_ = false;
    TimeFormat format_ = TimeFormat::TimeOfDay;
};

} // namespace quillet::ui
