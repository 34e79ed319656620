#pragma once

// Time-of-day texts of capture timestamps in local time.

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

} // namespace quillet
