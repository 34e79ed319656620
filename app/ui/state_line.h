#pragma once

// The one-line state below the lists: which adapter, whether a capture runs, whether
// the filter is on, how many packets are kept and how many were dropped.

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
};

// "eth0 | capturing | filter on | 1234 kept | 5 dropped"; the compact form, for narrow
// screens, "eth0 | on | filter | 1234 | 5 dropped". With a display filter the count
// reads "shown 12 of 1234" ("12/1234" compact); a note comes last.
QString StateText(const StateFacts& facts, bool compact = false);

} // namespace quillet::ui
