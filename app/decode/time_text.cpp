#include "app/decode/time_text.h"

#include <cstdio>

namespace quillet {

std::int64_t LocalZoneOffsetAt(std::time_t moment) {
    std::tm local{};
    std::tm utc{};
    if (localtime_r(&moment, &local) == nullptr || gmtime_r(&moment, &utc) == nullptr)
        return 0;
    std::int64_t offset = (static_cast<std::int64_t>(local.tm_hour) - utc.tm_hour) * 3600 +
                          (static_cast<std::int64_t>(local.tm_min) - utc.tm_min) * 60;
    // Near midnight the two break-downs fall on different days (or years).
    if (local.tm_year != utc.tm_year)
        offset += 86400 * static_cast<std::int64_t>(local.tm_year - utc.tm_year);
    else
        offset += 86400 * static_cast<std::int64_t>(local.tm_yday - utc.tm_yday);
    return offset;
}

std::int64_t LocalZoneOffset() {
    return LocalZoneOffsetAt(std::time(nullptr));
}

std::size_t FormatTimeOfDay(std::uint32_t seconds, std::uint32_t microseconds, std::int64_t offset,
                            char* out) {
    std::int64_t s = (static_cast<std::int64_t>(seconds) + offset) % 86400;
    if (s < 0)
        s += 86400;
    int n = std::snprintf(out, kTimeOfDayTextSize, "%02d:%02d:%02d.%06u ",
                          static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60),
                          static_cast<int>(s % 60), static_cast<unsigned>(microseconds));
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::string TimeOfDayText(std::uint32_t seconds, std::uint32_t microseconds, std::int64_t offset) {
    char buf[kTimeOfDayTextSize];
    return std::string(buf, FormatTimeOfDay(seconds, microseconds, offset, buf));
}

} // namespace quillet
