#include "app/ui/state_line.h"

#include <QStringList>

namespace quillet::ui {

QString StateText(const StateFacts& facts, bool compact) {
    QStringList parts;
    parts << (facts.adapter.isEmpty() ? QStringLiteral("no adapter") : facts.adapter);
    if (compact) {
        parts << (facts.capturing ? QStringLiteral("on") : QStringLiteral("off"));
        if (facts.filterOn)
            parts << QStringLiteral("filter");
        parts << (facts.shown ? QStringLiteral("%1/%2").arg(*facts.shown).arg(facts.kept)
                              : QString::number(facts.kept));
    } else {
        parts << (facts.capturing ? QStringLiteral("capturing") : QStringLiteral("stopped"));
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

} // namespace quillet::ui
