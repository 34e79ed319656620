// The view's analysis of the kept packets: Find, the display filter's list over
// the packet list, follow stream and the conversations page. The work runs on
// the interface thread in slices (app/analysis, app/ui/analysis); the capture
// thread is never held.

#include "app/analysis/follow_stream.h"
#include "app/capture/capture_session.h"
#include "app/ui/analysis/conversations_window.h"
#include "app/ui/analysis/display_filter_dialog.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/analysis/find_dialog.h"
#include "app/ui/analysis/follow_stream_window.h"
#include "app/ui/command_ids.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view_lists.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

namespace quillet::ui {
namespace {

// What a window manager's frame may take around a dialog, each side.
constexpr int kFrameAllowance = 8;

// How long a note such as "not found" stays in the state line.
constexpr int kStateNoteMs = 8000;

// Keeps the filtered list over the whole packet list as that one is laid out, and in
// its font when the font button changes it.
class ListCover final : public QObject {
public:
    ListCover(QTableView* over, QTableView* under) : QObject(over), over_(over) {
        under->installEventFilter(this);
        over_->setGeometry(under->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* under = static_cast<QTableView*>(watched);
        if (event->type() == QEvent::Resize) {
            over_->setGeometry(under->rect());
        } else if (event->type() == QEvent::FontChange) {
            over_->setFont(under->font());
            ApplyRowHeight(over_, under->font());
        }
        return false;
    }

private:
    QTableView* over_;
};

// Shows a dialog beside the window, within the screen's free area (a handheld's
// 240 x 320 included): no larger than the area less the window manager's frame.
void ShowBeside(QDialog* dialog) {
    if (const QScreen* screen = dialog->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize room = area.size() - QSize(kFrameAllowance, 2 * kFrameAllowance + 24);
        dialog->resize(dialog->size().boundedTo(room).expandedTo(dialog->minimumSizeHint()));
        if (!area.contains(dialog->frameGeometry()))
            dialog->move(area.topLeft());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

FindDialog* CQuilletView::FindBox() const {
    return findDialog_;
}

DisplayFilterDialog* CQuilletView::DisplayFilterBox() const {
    return displayFilterDialog_;
}

FollowStreamWindow* CQuilletView::LastFollowWindow() const {
    return followWindow_;
}

ConversationsWindow* CQuilletView::LastConversationsWindow() const {
    return conversationsWindow_;
}

void CQuilletView::FindCommand() {
    if (findDialog_ == nullptr) {
        findDialog_ = new FindDialog(this);
        connect(findDialog_, &FindDialog::FindRequested, this, &CQuilletView::RunFind);
    }
    ShowBeside(findDialog_);
    findDialog_->TextBox()->setFocus();
    findDialog_->TextBox()->selectAll();
}

void CQuilletView::FindAgain(analysis::FindDirection direction) {
    if (!lastFind_ || lastFind_->text.isEmpty()) {
        FindCommand();
        return;
    }
    RunFind(*lastFind_, direction);
}

void CQuilletView::RunFind(const FindQuery& query, analysis::FindDirection direction) {
    lastFind_ = query;
    if (finder_ == nullptr) {
        finder_ = new PacketFinder(session_->Store(), this);
        connect(finder_, &PacketFinder::Found, this, &CQuilletView::OnFound);
        connect(finder_, &PacketFinder::NotFound, this, &CQuilletView::OnNotFound);
    }
    SyncLists();
    QTableView* list = filteredList_ != nullptr ? filteredList_ : packetList_;
    PacketFinder::RowNumber rowNumber;
    QAbstractItemModel* model = nullptr;
    // The list as shown, in its order: Find Next goes down what the user sees.
    SortedPacketModel* shown = filteredOrder_ != nullptr ? filteredOrder_ : packetOrder_;
    shown->Flush();
    model = shown;
    rowNumber = [shown](int row) { return shown->PacketNumberAt(row); };
    const QModelIndex current = list->currentIndex();
    finder_->Start(model, std::move(rowNumber), query, current.isValid() ? current.row() : -1,
                   direction);
}

void CQuilletView::OnFound(int row) {
    QTableView* list = filteredList_ != nullptr ? filteredList_ : packetList_;
    QAbstractItemModel* model = list->model();
    if (row < 0 || row >= model->rowCount()) {
        return;
    }
    const QModelIndex index = model->index(row, 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    SetStateNote({});
    if (findDialog_ != nullptr) {
        findDialog_->SetOutcome({});
    }
}

void CQuilletView::OnNotFound(const QString& text) {
    const QString note = QStringLiteral("\"%1\" not found").arg(text);
    SetStateNote(note);
    if (findDialog_ != nullptr) {
        findDialog_->SetOutcome(note);
    }
}

void CQuilletView::SetStateNote(const QString& note) {
    if (!stateNoteTimer_.isSingleShot()) {
        stateNoteTimer_.setSingleShot(true);
        connect(&stateNoteTimer_, &QTimer::timeout, this, [this] { SetStateNote({}); });
    }
    stateNote_ = note;
    if (note.isEmpty()) {
        stateNoteTimer_.stop();
    } else {
        stateNoteTimer_.start(kStateNoteMs);
    }
    UpdateStateLine();
}

void CQuilletView::DisplayFilterCommand() {
    if (displayFilterDialog_ == nullptr) {
        displayFilterDialog_ = new DisplayFilterDialog(this);
        connect(displayFilterDialog_, &DisplayFilterDialog::Applied, this,
                &CQuilletView::ApplyDisplayFilter);
        connect(displayFilterDialog_, &DisplayFilterDialog::Cleared, this,
                &CQuilletView::ClearDisplayFilter);
    }
    ShowBeside(displayFilterDialog_);
    displayFilterDialog_->TextBox()->setFocus();
}

void CQuilletView::ApplyDisplayFilter(std::shared_ptr<const analysis::DisplayFilter> filter,
                                      const QString& text) {
    ClearDisplayFilter();
    // In details mode the pane shows a packet: the filtered list picks it if it matches.
    filterPick_ = session_->Flags().listMode.load() != 0 && lastDetailsKey_ >= 0
                      ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(lastDetailsKey_))
                      : std::nullopt;
    QStringList headers;
    for (int column = 0; column < packetModel_->columnCount(); ++column) {
        headers << packetModel_->headerData(column, Qt::Horizontal).toString();
    }
    filteredModel_ = new FilteredPacketModel(session_->Store(), std::move(filter), headers,
                                             session_->Flags().decodeLevel.load(), this);
    // Shown with the time column, in the packet list's order.
    filteredOrder_ = new SortedPacketModel(session_->Store(), timeOrigin_, this);
    filteredOrder_->SetTimeFormat(timeFormat_);
    filteredOrder_->SetRows(filteredModel_, filteredModel_);
    if (packetOrder_->SortColumn() >= 0) {
        filteredOrder_->sort(packetOrder_->SortColumn(), packetOrder_->SortDirection());
    }
    // The filtered list lies over the packet list and takes its place, its size, font,
    // columns and focus, until the filter is cleared.
    filteredList_ = MakeList(packetList_, kIdPacketList);
    filteredList_->setObjectName(QStringLiteral("FilteredPacketList"));
    filteredList_->setToolTip(QStringLiteral("Display filter: %1").arg(text));
    filteredList_->setFont(packetList_->font());
    filteredList_->setModel(filteredOrder_);
    ApplyRowHeight(filteredList_, packetList_->font());
    SetUpListOrder(filteredList_);
    for (int column = 0; column < packetOrder_->columnCount(); ++column) {
        filteredList_->setColumnWidth(column, packetList_->columnWidth(column));
        filteredList_->setColumnHidden(column, packetList_->isColumnHidden(column));
    }
    new ListCover(filteredList_, packetList_);
    filteredList_->installEventFilter(this); // Home and End
    packetList_->setFocusProxy(filteredList_);
    connect(filteredList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CQuilletView::OnFilteredSelectionChanged);
    // New matches of a live capture keep the list at its end while it was there (a
    // sorted list puts them in their places instead).
    connect(filteredOrder_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar* bar = filteredList_->verticalScrollBar();
        filteredList_->setProperty("followEnd", bar->value() == bar->maximum());
    });
    connect(filteredOrder_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (filteredList_->property("followEnd").toBool() && session_->Capturing() &&
            !filteredOrder_->Sorted()) {
            filteredList_->scrollToBottom();
        }
    });
    connect(filteredModel_, &FilteredPacketModel::RowsChanged, this,
            &CQuilletView::PickShownPacketInFilter);
    filteredList_->show();
    filteredModel_->Start();
    if (packetList_->hasFocus() || window()->isActiveWindow()) {
        filteredList_->setFocus();
    }
    UpdateStateLine();
}

void CQuilletView::ClearDisplayFilter() {
    if (filteredList_ == nullptr) {
        return;
    }
    // The packet picked in the filtered list stays picked in the packet list (a
    // current row alone, as a focus-in leaves it, is no pick).
    const QModelIndexList selected = filteredList_->selectionModel()->selectedRows();
    const std::optional<std::uint32_t> picked =
        selected.isEmpty() ? std::nullopt : filteredOrder_->PacketNumberAt(selected.first().row());
    packetList_->setFocusProxy(nullptr);
    delete filteredList_;
    filteredList_ = nullptr;
    delete filteredOrder_;
    filteredOrder_ = nullptr;
    delete filteredModel_;
    filteredModel_ = nullptr;
    SyncLists();
    if (const std::optional<int> row = picked ? PacketRowOf(*picked) : std::nullopt) {
        SelectPacketRow(*row);
    }
    UpdateStateLine();
}

void CQuilletView::PickShownPacketInFilter() {
    if (!filterPick_ || filteredModel_ == nullptr) {
        return;
    }
    if (const std::optional<int> row = filteredModel_->RowOf(*filterPick_)) {
        filterPick_.reset();
        const QModelIndex index = filteredOrder_->mapFromSource(filteredModel_->index(*row, 0));
        filteredList_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        filteredList_->scrollTo(index, QAbstractItemView::EnsureVisible);
    } else if (filteredModel_->CaughtUp()) {
        filterPick_.reset(); // the filter does not keep it
    }
}

void CQuilletView::OnFilteredSelectionChanged() {
    // A packet picked by the user is not replaced by the one shown before.
    filterPick_.reset();
    if (filteredList_ == nullptr || session_->Flags().listMode.load() == 0 || ignoreSelection_) {
        return;
    }
    const QModelIndex current = filteredList_->currentIndex();
    const std::optional<std::uint32_t> number =
        current.isValid() ? filteredOrder_->PacketNumberAt(current.row()) : std::nullopt;
    if (!number || static_cast<std::int64_t>(*number) == lastDetailsKey_) {
        return;
    }
    detailsList_->setUpdatesEnabled(false);
    session_->RefreshList(1, *number, nullptr);
    detailsModel_->Sync();
    detailsList_->setUpdatesEnabled(true);
    detailsList_->update();
    lastDetailsKey_ = *number;
}

std::optional<std::uint32_t> CQuilletView::SelectedPacketNumber() const {
    if (filteredList_ != nullptr) {
        const QModelIndex current = filteredList_->currentIndex();
        return current.isValid() ? filteredOrder_->PacketNumberAt(current.row()) : std::nullopt;
    }
    const QModelIndexList selected = packetList_->selectionModel()->selectedRows();
    const QModelIndex index = selected.isEmpty() ? packetList_->currentIndex() : selected.first();
    if (!index.isValid()) {
        return std::nullopt;
    }
    return packetOrder_->PacketNumberAt(index.row());
}

void CQuilletView::FollowStreamCommand() {
    SyncLists();
    const std::optional<std::uint32_t> number = SelectedPacketNumber();
    const std::optional<PacketEntry> entry =
        number ? StoredPacket(session_->Store(), *number) : std::nullopt;
    if (!entry) {
        ShowMessage(this, QStringLiteral("Select a TCP or UDP packet to follow its stream."));
        return;
    }
    const std::optional<analysis::StreamKey> key = analysis::StreamKeyOfEntry(*entry);
    if (!key) {
        ShowMessage(this, QStringLiteral("Packet %1 is neither TCP nor UDP: it has no stream "
                                         "to follow.")
                              .arg(*number));
        return;
    }
    FollowPrompts prompts;
    prompts.chooseFile = [](QWidget* parent, const QString& title, const QString& name) {
        return ChooseTextFile(parent, title, name);
    };
    prompts.message = [](QWidget* parent, const QString& text) { ShowMessage(parent, text); };
    followWindow_ = new FollowStreamWindow(session_->Store(), *key, std::move(prompts), this);
    ShowBeside(followWindow_);
}

void CQuilletView::ConversationsCommand() {
    conversationsWindow_ = new ConversationsWindow(session_->Store(), this);
    connect(conversationsWindow_, &ConversationsWindow::FilterChosen, this,
            [this](const QString& text) {
                const analysis::DisplayFilterOutcome outcome = analysis::DisplayFilter::Compile(
                    text.toStdU16String(), analysis::FilterSyntax::Library);
                if (!outcome.Ok()) {
                    ShowMessage(this, QString::fromStdU16String(outcome.message));
                    return;
                }
                if (displayFilterDialog_ != nullptr) {
                    displayFilterDialog_->SetFilter(text, analysis::FilterSyntax::Library);
                }
                ApplyDisplayFilter(outcome.filter, text);
            });
    ShowBeside(conversationsWindow_);
}

} // namespace quillet::ui
