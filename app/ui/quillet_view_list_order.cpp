// The order of the view's lists and their time column (additions beside the
// system's list): a click on a column's header sorts the packet list and the
// display filter's list by that column, a second click the other way, and the
// Index column gives the arrival order back; the Options menu chooses how the
// time column shows the capture times, kept in the settings.

#include "app/settings/settings_store.h"
#include "app/ui/command_ids.h"
#include "app/ui/list/sorted_packet_model.h"
#include "app/ui/list/time_format_setting.h"
#include "app/ui/quillet_view.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>

namespace quillet::ui {
namespace {

// The widest text of each format, for the column's width.
QString WidestTimeText(TimeFormat format) {
    switch (format) {
    case TimeFormat::TimeOfDay:
        return QStringLiteral("00:00:00.000000 ");
    case TimeFormat::SinceFirst:
        return QStringLiteral("00000.000000");
    case TimeFormat::SincePrevious:
        return QStringLiteral("0000.000000");
    case TimeFormat::DateAndTime:
        return QStringLiteral("0000-00-00 00:00:00.000000");
    }
    return {};
}

std::optional<TimeFormat> TimeFormatOfCommand(int commandId) {
    switch (commandId) {
    case kCmdTimeOfDay:
        return TimeFormat::TimeOfDay;
    case kCmdTimeSinceFirst:
        return TimeFormat::SinceFirst;
    case kCmdTimeSincePrevious:
        return TimeFormat::SincePrevious;
    case kCmdTimeDateAndTime:
        return TimeFormat::DateAndTime;
    default:
        return std::nullopt;
    }
}

} // namespace

void CQuilletView::SetUpListOrder(QTableView* list) {
    QHeaderView* header = list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // No indicator until the user sorts: the rows come in arrival order.
    header->setSortIndicator(packetOrder_->SortColumn(), packetOrder_->SortDirection());
    // The header flips its indicator on a click (ascending first, then the other
    // way); the lists follow it.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { SortLists(column, order); });
    FitTimeColumn(list);
}

void CQuilletView::SortLists(int column, Qt::SortOrder order) {
    SyncLists();
    const std::pair<QTableView*, SortedPacketModel*> lists[] = {{packetList_, packetOrder_},
                                                                {filteredList_, filteredOrder_}};
    for (const auto& [list, model] : lists) {
        if (list == nullptr || model == nullptr)
            continue;
        model->sort(column, order);
        const QSignalBlocker quiet(list->horizontalHeader());
        list->horizontalHeader()->setSortIndicator(column, order);
        // The selected packet stays selected, and in sight.
        if (list->currentIndex().isValid())
            list->scrollTo(list->currentIndex(), QAbstractItemView::EnsureVisible);
    }
}

int CQuilletView::ShownRowOf(int sourceRow) const {
    return packetOrder_->RowOfSource(sourceRow);
}

void CQuilletView::TimeFormatCommand(int commandId) {
    const std::optional<TimeFormat> format = TimeFormatOfCommand(commandId);
    if (!format)
        return;
    timeFormat_ = *format;
    packetOrder_->SetTimeFormat(timeFormat_);
    FitTimeColumn(packetList_);
    if (filteredOrder_ != nullptr) {
        filteredOrder_->SetTimeFormat(timeFormat_);
        FitTimeColumn(filteredList_);
    }
    WriteTimeFormat(*env_.settings, timeFormat_);
}

void CQuilletView::FitTimeColumn(QTableView* list) {
    auto* model = qobject_cast<SortedPacketModel*>(list->model());
    if (model == nullptr)
        return;
    const QFontMetrics metrics(list->font());
    const int text = metrics.horizontalAdvance(WidestTimeText(timeFormat_));
    const int title = metrics.horizontalAdvance(QStringLiteral("Time"));
    // Room for the cell's margins, and in the header for the sort indicator.
    list->setColumnWidth(model->TimeColumn(), std::max(text, title + 16) + 12);
}

} // namespace quillet::ui
