#include "app/ui/state_line.h"

#include <QStringList>
#include <algorithm>

namespace quillet::ui {
namespace {

QString Running(const StateFacts& facts, bool compact) {
    if (facts.capturing && facts.ended)
        return QStringLiteral("ended");
    if (compact)
        return facts.capturing ? QStringLiteral("on") : QStringLiteral("off");
    return facts.capturing ? QStringLiteral("capturing") : QStringLiteral("stopped");
}

QString Name(const StateFacts& facts) {
    return facts.adapter.isEmpty() ? QStringLiteral("no adapter") : facts.adapter;
}

} // namespace

QString StateText(const StateFacts& facts, bool compact) {
    QStringList parts;
    parts << Name(facts);
    if (compact) {
        parts << Running(facts, true);
        if (facts.filterOn)
            parts << QStringLiteral("filter");
        parts << (facts.shown ? QStringLiteral("%1/%2").arg(*facts.shown).arg(facts.kept)
                              : QString::number(facts.kept));
    } else {
        parts << Running(facts, false);
        parts << (facts.filterOn ? QStringLiteral("filter on") : QStringLiteral("filter off"));
        parts << (facts.shown ? QStringLiteral("shown %1 of %2").arg(*facts.shown).arg(facts.kept)
                              : QStringLiteral("%1 kept").arg(facts.kept));
    }
    if (facts.dropped)
        parts << QStringLiteral("%1 dropped").arg(*facts.dropped);
    if (!facts.note.isEmpty())
        parts << facts.note;
    return parts.join(QStringLiteral(" | "));
}

QString FittingStateText(const StateFacts& facts, const QFontMetrics& metrics, int room) {
    auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= room; };
    StateFacts shorter = facts;
    for (const QString& text : {StateText(facts), StateText(facts, true)}) {
        if (fits(text))
            return text;
    }
    shorter.filterOn = false;
    if (const QString text = StateText(shorter, true); fits(text))
        return text;
    const QString state = QStringLiteral(" | ") + Running(facts, true);
    if (const QString text = Name(facts) + state; fits(text))
        return text;
    const int left = room - metrics.horizontalAdvance(state);
    return metrics.elidedText(Name(facts), Qt::ElideRight, std::max(left, 0)) + state;
}

} // namespace quillet::ui
