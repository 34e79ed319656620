#include "app/capture/capture_session.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/qt_text.h"
#include "app/ui/quillet_view.h"

#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace quillet::ui {

StateFacts CQuilletView::CurrentState() {
    StateFacts facts;
    if (filePackets_) {
        facts.adapter = QFileInfo(openedFile_).fileName();
    } else if (adapterChosen_) {
        facts.adapter = ToQString(session_->AdapterName());
    }
    facts.capturing = capturing_;
    facts.ended = capturing_ && env_.streamEnded && env_.streamEnded(session_->AdapterName());
    // The capture filter says nothing about an opened file's packets.
    facts.filterOn = filterEnabled_ && !filePackets_;
    facts.kept = session_->Store().PacketCount();
    // The drops counted are the last capture's, which an opened file replaced.
    if (const auto drops = session_->DropCounts(); drops && !filePackets_) {
        facts.dropped = drops->driverDropped + drops->kernelDropped;
    }
    if (filteredModel_ != nullptr) {
        facts.shown = static_cast<std::uint32_t>(filteredModel_->rowCount());
    }
    facts.note = stateNote_;
    return facts;
}

void CQuilletView::UpdateStateLine() {
    const StateFacts facts = CurrentState();
    // The longest form that fits: shorter and shorter rather than gone, so the adapter
    // and whether it captures stay in sight on a narrow screen or at a large font.
    const QFontMetrics metrics(stateLine_->font());
    const int room =
        width() - stateLine_->contentsMargins().left() - stateLine_->contentsMargins().right();
    const QString text = FittingStateText(facts, metrics, room);
    const bool shown = room > 0 && metrics.horizontalAdvance(text) <= room;
    if (stateLine_->text() != text) {
        stateLine_->setText(text);
    }
    FitIndexColumn();
    if (shown != stateShown_) {
        stateShown_ = shown;
        stateLine_->setVisible(shown);
        if (!refill_->Running()) {
            LayoutLists();
        }
    }
}

void CQuilletView::FitIndexColumn() {
    // The Index column is as wide as the longest packet number needs, never narrower
    // than its first 45 pixels.
    const QString longest =
        QString::number(std::max<std::uint32_t>(session_->PacketNumber(), 1) - 1);
    const int needed = QFontMetrics(packetList_->font()).horizontalAdvance(longest) +
                       2 * packetList_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 10;
    // The display filter's list, in the packet list's font, shows the same numbers.
    for (QTableView* list : {packetList_, filteredList_}) {
        if (list != nullptr && list->columnWidth(0) < needed) {
            list->setColumnWidth(0, needed);
        }
    }
}

} // namespace quillet::ui
