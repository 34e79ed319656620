#include "app/capture/capture_session.h"
#include "app/capture/list_control.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/command_ids.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/quillet_view.h"
#include "app/ui/splitter_bar.h"
#include "app/ui/view_lists.h"

#include <QGroupBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTableView>
#include <algorithm>
#include <limits>

namespace quillet::ui {

void CQuilletView::ToggleDetails() {
    if (!adapterChosen_ && !filePackets_) {
        return;
    }
    // A refill still running ends where it is; the pane then goes as usual.
    refill_->Finish();
    if (detailsShown_) {
        HideDetailsPane();
    } else {
        ShowDetailsPane();
    }
}

void CQuilletView::ShowDetailsPane() {
    packetList_->setFocus();
    detailsListCtl_->DeleteAllRows();
    lastDetailsKey_ = -1;
    ignoreSelection_ = true;

    const int w = width();
    const int h = ListsHeight();
    groupFrame_->setGeometry(0, h - kProgressHeight, w, kProgressHeight);
    progress_->setGeometry(0, 0, w, kProgressHeight);
    progress_->setValue(0);
    groupFrame_->show();
    progress_->show();
    progress_->raise();
    packetList_->move(packetList_->x(), packetList_->y() + kProgressHeight);
    repaint();

    detailsList_->setUpdatesEnabled(false);
    // The pane counts as shown from here: the same command again while the list
    // fills goes back to the live list.
    detailsShown_ = true;
    // A sorted list shows the rows as they come and sorts them once at the end.
    packetOrder_->Hold(true);
    refill_->Start();
}

void CQuilletView::FinishDetailsPane() {
    SyncLists();
    packetOrder_->Hold(false);
    groupFrame_->hide();
    progress_->hide();
    detailsList_->setUpdatesEnabled(true);
    detailsList_->update();
    ignoreSelection_ = false;
    update();

    detailsList_->show();
    LayoutLists();
    SelectLastPacketRow();
    // Under a display filter its list is the one on show: its newest packet is picked.
    if (filteredList_ != nullptr && filteredModel_->rowCount() > 0) {
        const QModelIndex index =
            filteredOrder_->mapFromSource(filteredModel_->index(filteredModel_->rowCount() - 1, 0));
        filteredList_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        filteredList_->scrollTo(index, QAbstractItemView::EnsureVisible);
        filteredList_->setFocus();
    }
}

void CQuilletView::HideDetailsPane() {
    SetWaitCursor(true);
    delete splitter_;
    splitter_ = nullptr;
    detailsShown_ = false;
    LayoutLists();
    detailsList_->hide();
    packetList_->setUpdatesEnabled(true);

    ignoreSelection_ = true;
    session_->RefreshList(0, -1, nullptr);
    SyncLists();
    ignoreSelection_ = false;

    detailsListCtl_->DeleteAllRows();
    detailsModel_->Sync();
    lastDetailsKey_ = -1;
    packetList_->update();
    SelectLastPacketRow();
    SetWaitCursor(false);
}

void CQuilletView::SelectPacketRow(int row) {
    packetListCtl_->SetSelectionMark(row);
    packetListCtl_->Select(row);
    SyncLists();
    // The list control's row, where the list shows it (sorted, elsewhere).
    const QModelIndex index = packetOrder_->index(ShownRowOf(row), 0);
    packetList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    packetList_->scrollTo(index, QAbstractItemView::EnsureVisible);
    packetList_->setFocus();
}

std::optional<int> CQuilletView::PacketRowOf(std::uint32_t number) const {
    for (int row = 0; row < packetModel_->rowCount(); ++row) {
        if (packetModel_->PacketNumberAt(row) == number) {
            return row;
        }
    }
    return std::nullopt;
}

void CQuilletView::SelectLastPacketRow() {
    const int rows = packetModel_->rowCount();
    if (rows > 0) {
        SelectPacketRow(rows - 1);
    }
    packetList_->setFocus();
}

void CQuilletView::OnPacketSelectionChanged() {
    if (session_->Flags().listMode.load() == 0 || ignoreSelection_) {
        return;
    }
    const QModelIndexList selected = packetList_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    int shown = selected.first().row();
    for (const QModelIndex& index : selected) {
        shown = std::min(shown, index.row());
    }
    // The row as the list control has it: the list may be sorted otherwise.
    const int row = packetOrder_->SourceRowAt(shown);
    const std::optional<std::uint32_t> packet = packetOrder_->PacketNumberAt(shown);
    if (!packet || static_cast<std::int64_t>(*packet) == lastDetailsKey_) {
        return;
    }
    const std::int64_t number = *packet;
    detailsList_->setUpdatesEnabled(false);
    session_->RefreshList(1, number, nullptr);
    detailsModel_->Sync();
    // The row of a packet the store has let go stays, with an empty pane; the state
    // line says why the pane is empty.
    if (!session_->Store().FindPacket(static_cast<std::uint32_t>(number))) {
        SetStateNote(QStringLiteral("packet %1 no longer kept").arg(number));
    }
    detailsList_->setUpdatesEnabled(true);
    detailsList_->update();
    lastDetailsKey_ = number;

    ignoreSelection_ = true;
    SelectPacketRow(row);
    ignoreSelection_ = false;
}

void CQuilletView::GoToPacketCommand() {
    SyncLists();
    bool ok = false;
    const int number =
        QInputDialog::getInt(this, QStringLiteral("Go To Packet"), QStringLiteral("Packet number:"),
                             0, 0, std::numeric_limits<int>::max(), 1, &ok);
    if (!ok) {
        return;
    }
    const auto wanted = static_cast<std::uint32_t>(number);
    if (filteredList_ != nullptr) {
        // The display filter's list is the one shown: the packet is sought there.
        if (const std::optional<int> row = filteredModel_->RowOf(wanted)) {
            const QModelIndex index = filteredOrder_->mapFromSource(filteredModel_->index(*row, 0));
            filteredList_->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            filteredList_->scrollTo(index, QAbstractItemView::EnsureVisible);
            return;
        }
        SetStateNote(QStringLiteral("packet %1 is not in the list").arg(number));
        return;
    }
    if (const std::optional<int> row = PacketRowOf(wanted)) {
        SelectPacketRow(*row);
        return;
    }
    // The live list holds only the newest packets; the details pane holds all kept.
    SetStateNote(QStringLiteral("packet %1 is not in the list").arg(number));
}

int CQuilletView::ListsHeight() const {
    return stateShown_ ? std::max(0, height() - stateLine_->sizeHint().height()) : height();
}

void CQuilletView::LayoutLists() {
    const int w = width();
    const int h = ListsHeight();
    if (stateShown_) {
        stateLine_->setGeometry(0, h, w, height() - h);
    }
    if (!detailsShown_) {
        packetList_->setGeometry(0, 0, w + 2, h);
        detailsList_->setGeometry(0, h, w, 0);
        return;
    }
    // Half the height each, or the packet list's share where the user left the bar.
    const int half = splitterPermille_ ? h - h * *splitterPermille_ / 1000 : h / 2;
    packetList_->setGeometry(0, 0, w, h - half);
    detailsList_->setGeometry(0, h - half + kDetailsGap, w, std::max(0, half - kDetailsGap));
    if (splitter_ == nullptr) {
        splitter_ = new CSplitterBar(this, kIdSplitterBar, true);
    }
    splitter_->SetPanes(packetList_, detailsList_);
}

void CQuilletView::FontCommand() {
    fontStep_ = fontStep_ >= 3 ? 0 : fontStep_ + 1;
    const int height = fontStep_ + kListFontHeight;
    listFont_.setPixelSize(height);
    detailsFont_.setPixelSize(height);
    ApplyFonts();
}

void CQuilletView::ApplyFonts() {
    packetList_->setFont(listFont_);
    ApplyRowHeight(packetList_, listFont_);
    for (int column = 0; column < 3; ++column) {
        packetList_->setColumnWidth(column, packetList_->columnWidth(column));
    }
    FitTimeColumn(packetList_);
    // The display filter's list has taken the font from the packet list already.
    if (filteredList_ != nullptr) {
        FitTimeColumn(filteredList_);
    }
    detailsList_->setFont(detailsFont_);
    ApplyRowHeight(detailsList_, detailsFont_);
}

void CQuilletView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (initialised_) {
        UpdateStateLine();
        LayoutLists();
    }
}

bool CQuilletView::event(QEvent* event) {
    if (event->type() == kSplitterMovedEvent) {
        // The splitter has laid the panes out itself; where it was left is remembered.
        if (const int h = ListsHeight(); h > 0) {
            splitterPermille_ = std::clamp(packetList_->height() * 1000 / h, 50, 950);
        }
        return true;
    }
    return QWidget::event(event);
}

bool CQuilletView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detailsList_ && event->type() == QEvent::FocusIn) {
        packetList_->setFocus();
        return false;
    }
    const bool packetLists =
        watched == packetList_ || (filteredList_ != nullptr && watched == filteredList_);
    if (packetLists && event->type() == QEvent::KeyPress) {
        // Home and End (and Ctrl+Home, Ctrl+End) go to the first and the last packet,
        // in the packet list and in the display filter's list over it; a table view
        // alone would only move between the row's columns.
        auto* list = static_cast<QTableView*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
        const int rows = list->model()->rowCount();
        if (plain && rows > 0 && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            list->selectionModel()->setCurrentIndex(
                list->model()->index(key->key() == Qt::Key_Home ? 0 : rows - 1, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            list->scrollTo(list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillet::ui
