#pragma once

// The packet list as the display filter shows it: one row per stored packet
// that the filter accepts, numbered with the store's numbers, its texts made
// from the stored record as the list makes them. The filter runs over the
// store in slices from the event loop (a timer), so the window keeps
// answering however many packets are kept; once it has caught up it keeps
// looking for packets the capture thread adds, and drops the rows of packets
// the store has let go.

#include "app/analysis/display_filter_run.h"
#include "app/capture/list_control.h"
#include "app/decode/decode_level.h"
#include "app/ui/list/packet_rows.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillet {
class PacketStore;
}

namespace quillet::ui {

class FilteredPacketModel : public QAbstractTableModel, public PacketRows {
    Q_OBJECT

public:
    // Filters `store` (which outlives the model) with `filter`; the columns
    // carry `headers`, their texts made at `level` as the packet list's are. The
    // first slices run from the event loop after Start.
    FilteredPacketModel(const PacketStore& store,
                        std::shared_ptr<const analysis::DisplayFilter> filter, QStringList headers,
                        DecodeLevel level, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void Start();
    // The rows' texts are made again at `level`.
    void SetDecodeLevel(DecodeLevel level);
    // Filters until the run has caught up with the store (tests, small stores).
    void RunToEnd();
    // One round: forget evicted packets, then filter for at most `budgetMs`.
    void Update(int budgetMs = kSliceMs);

    // The store's number of the packet in `row`.
    [[nodiscard]] std::optional<std::uint32_t> NumberAt(int row) const;
    // The row showing packet `number`, if the filter accepted it.
    [[nodiscard]] std::optional<int> RowOf(std::uint32_t number) const;
    // Packets looked at so far (of those still kept and before).
    [[nodiscard]] std::uint64_t Examined() const { return run_.Examined(); }
    [[nodiscard]] bool CaughtUp() const { return caughtUp_; }
    // The text of a cell, as the view shows it ("" outside the model).
    [[nodiscard]] QString Text(int row, int column) const;

    // PacketRows: a text lasts until the next call (the texts are made on demand).
    [[nodiscard]] std::optional<std::uint32_t> PacketNumberAt(int row) const override {
        return NumberAt(row);
    }
    [[nodiscard]] std::u16string_view CellText(int row, int column) const override;
    [[nodiscard]] bool TextsStay() const override { return false; }

    static constexpr int kSliceMs = 15;
    static constexpr std::size_t kSlicePackets = 65536;
    // While caught up, how often it looks for new packets.
    static constexpr int kFollowMs = 100;

signals:
    // Rows were added or removed (the state line's "shown N of M" follows).
    void RowsChanged();

private:
    void Restart();
    [[nodiscard]] const ListRow& Texts(std::uint32_t number) const;

    const PacketStore& store_;
    analysis::DisplayFilterRun run_;
    QStringList headers_;
    DecodeLevel level_;
    QTimer timer_;
    std::uint64_t clears_ = 0; // the store's Clears() the run started after
    bool caughtUp_ = false;
    // The matches the model shows (the run may hold more until they are announced).
    std::size_t shown_ = 0;
    // Texts made for rows shown lately, by packet number; emptied when it grows.
    mutable std::unordered_map<std::uint32_t, ListRow> texts_;
    mutable std::u16string numberText_; // CellText's column 0
};

} // namespace quillet::ui
