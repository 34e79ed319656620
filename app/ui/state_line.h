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
};

// "eth0 | capturing | filter on | 1234 kept | 5 dropped"; the compact form, for narrow
// screens, "eth0 | on | filter | 1234 | 5 dropped".
QString StateText(const StateFacts& facts, bool compact = false);

} // namespace quillet::ui
