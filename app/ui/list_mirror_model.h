#pragma once

// ListMirrorModel: the Qt model of one of the capture session's thread-safe list
// controls. The capture thread writes the ListControl; this model takes the list's
// change journal on the interface thread (on a timer, and at once through Sync() after
// the view's own changes) and replays it as row insertions, removals and data changes,
// so Qt only ever sees the list from the interface thread.
//
// Selection marks, selections and focus requests found in the journal are passed on as
// signals for the view to apply to its QItemSelectionModel and widget.

#include "app/capture/list_control.h"
#include "app/ui/list/packet_rows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

namespace quillet::ui {

class ListMirrorModel : public QAbstractTableModel, public PacketRows {
    Q_OBJECT

public:
    // Mirrors `list`, whose columns carry `headers`. Draining starts at once.
    ListMirrorModel(std::shared_ptr<ListControl> list, QStringList headers,
                    QObject* parent = nullptr);
    ~ListMirrorModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Takes every change made to the list so far.
    void Sync();
    // The poll interval; 0 stops the timer (tests drive Sync themselves).
    void SetPollInterval(int milliseconds);

    const std::shared_ptr<ListControl>& List() const { return list_; }
    // The text of a mirrored cell ("" outside the list).
    QString Text(int row, int column) const;

    // PacketRows: the packet number is column 0's decimal text.
    [[nodiscard]] std::optional<std::uint32_t> PacketNumberAt(int row) const override;
    [[nodiscard]] std::u16string_view CellText(int row, int column) const override;
    [[nodiscard]] bool TextsStay() const override { return true; }

signals:
    // The list's selection mark or selected row changed to `row` (-1: none).
    void SelectionMarkChanged(int row);
    void RowSelected(int row);
    void FocusRequested();

private:
    void Replay(const ListChange& change);

    std::shared_ptr<ListControl> list_;
    QStringList headers_;
    std::vector<ListRow> rows_;
    QTimer poll_;
};

} // namespace quillet::ui
