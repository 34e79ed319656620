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
        parts << QString::number(facts.kept);
    } else {
        parts << (facts.capturing ? QStringLiteral("capturing") : QStringLiteral("stopped"));
        parts << (facts.filterOn ? QStringLiteral("filter on") : QStringLiteral("filter off"));
        parts << QStringLiteral("%1 kept").arg(facts.kept);
    }
    if (facts.dropped)
        parts << QStringLiteral("%1 dropped").arg(*facts.dropped);
    return parts.join(QStringLiteral(" | "));
}

} // namespace quillet::ui
