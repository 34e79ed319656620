#pragma once

// The one-line state below the lists: which adapter, whether a capture runs, whether
// the filter is on, how many packets are kept and how many were dropped.

#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <optional>

namespace quillet::ui {

struct StateFacts {
    QString adapter; // empty: none chosen
    bool capturing = false;
    bool filterOn = false;
    std::uint32_t kept = 0;
    // Dropped by the driver and by the kernel, when the capture library can tell.
    std::optional<std::uint64_t> dropped;
    // With a display filter: the packets the list shows of those kept.
    std::optional<std::uint32_t> shown;
    // A passing note at the end ("\"tcp\" not found").
    QString note;
    // The capture's stream (-i -) has ended: no more packets come.
    bool ended = false;
};

// "eth0 | capturing | filter on | 1234 kept | 5 dropped"; the compact form, for narrow
// screens, "eth0 | on | filter | 1234 | 5 dropped". With a display filter the count
// reads "shown 12 of 1234" ("12/1234" compact); a note comes last.
QString StateText(const StateFacts& facts, bool compact = false);

// The longest form of the line that fits `room` pixels of `metrics`: the full line, the
// compact one, the compact one without the filter word, then without the counts and the
// note, and at last with the adapter's (or file's) name cut short. A stream that ended
// reads "ended" instead of "capturing" ("on").
QString FittingStateText(const StateFacts& facts, const QFontMetrics& metrics, int room);

} // namespace quillet::ui
