#pragma once

// Time-of-day texts of capture timestamps in local time.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace quillet {

// Seconds to add to UTC for local time, now (daylight saving included).
std::int64_t LocalZoneOffset();
// The same at a given moment.
std::int64_t LocalZoneOffsetAt(std::time_t moment);

// "HH:MM:SS.uuuuuu " (with the trailing space) of seconds + offset within its day.
std::string TimeOfDayText(std::uint32_t seconds, std::uint32_t microseconds, std::int64_t offset);

// The same text written into `out` (kTimeOfDayTextSize bytes, NUL-terminated);
// returns its length.
inline constexpr std::size_t kTimeOfDayTextSize = 32;
std::size_t FormatTimeOfDay(std::uint32_t seconds, std::uint32_t microseconds, std::int64_t offset,
                            char* out);

} // namespace quillet
