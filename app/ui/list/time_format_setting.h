#pragma once

// Where the time column's format is kept: the settings section "LIST" (an addition
// beside the system's sections), key "TimeFormat", a 32-bit value 0 to 3 (time of
// day, seconds since the first packet, since the previous packet, date and time).

#include "app/ui/list/time_column.h"

#include <string_view>

namespace quillet {
class SettingsStore;
}

namespace quillet::ui {

inline constexpr std::string_view kListSection = "LIST";
inline constexpr std::string_view kTimeFormatKey = "TimeFormat";

// The format kept; the time of day when none is kept or the value names none.
[[nodiscard]] TimeFormat ReadTimeFormat(SettingsStore& settings);
// Keeps `format`. The store adds keys only to the section it has just made, so
// the first write makes the section with its key.
void WriteTimeFormat(SettingsStore& settings, TimeFormat format);

} // namespace quillet::ui
