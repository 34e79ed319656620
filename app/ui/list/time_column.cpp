#include "app/ui/list/time_column.h"

#include "app/capture/packet_store.h"
#include "app/decode/time_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

namespace quillet::ui {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

CaptureMicros TimeOf(const PacketEntry& entry) {
    const CaptureRecordHeader header = entry.Header();
    return static_cast<CaptureMicros>(header.seconds) * kMicrosPerSecond + header.microseconds;
}

// Seconds with six decimals, from whole microseconds: no rounding of a double.
std::string SecondsText(std::int64_t micros) {
    const bool negative = micros < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(micros) : static_cast<std::uint64_t>(micros);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / kMicrosPerSecond),
                  static_cast<unsigned long long>(magnitude % kMicrosPerSecond));
    return text;
}

// Floor division, so a time before 1970 still splits into a second and its micros.
std::int64_t FloorSeconds(CaptureMicros time) {
    return time >= 0 ? time / kMicrosPerSecond
                     : -((-time + kMicrosPerSecond - 1) / kMicrosPerSecond);
}

std::string DateAndTimeText(CaptureMicros time) {
    const std::int64_t seconds = FloorSeconds(time);
    const auto micros = static_cast<unsigned>(time - seconds * kMicrosPerSecond);
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  micros);
    return text;
}

} // namespace

std::optional<TimeFormat> TimeFormatOf(std::int32_t value) {
    switch (value) {
    case 0:
        return TimeFormat::TimeOfDay;
    case 1:
        return TimeFormat::SinceFirst;
    case 2:
        return TimeFormat::SincePrevious;
    case 3:
        return TimeFormat::DateAndTime;
    default:
        return std::nullopt;
    }
}

std::string TimeColumnText(TimeFormat format, CaptureMicros time,
                           std::optional<CaptureMicros> reference, std::int64_t zoneOffset) {
    switch (format) {
    case TimeFormat::TimeOfDay: {
        // The record header's fields: 32-bit seconds and microseconds.
        const auto seconds = static_cast<std::uint32_t>(FloorSeconds(time));
        const auto micros =
            static_cast<std::uint32_t>(time - FloorSeconds(time) * kMicrosPerSecond);
        return TimeOfDayText(seconds, micros, zoneOffset);
    }
    case TimeFormat::SinceFirst:
    case TimeFormat::SincePrevious:
        return SecondsText(reference ? time - *reference : 0);
    case TimeFormat::DateAndTime:
        return DateAndTimeText(time);
    }
    return {};
}

bool TimeOrigin::Note(const PacketStore& store, std::uint32_t number, CaptureMicros time) {
    // A store emptied numbers from 0 again: the old first packet is gone.
    if (store.Clears() != clears_) {
        clears_ = store.Clears();
        number_.reset();
        time_.reset();
    }
    if (!number_) {
        // The oldest packet kept is the first one the user saw, unless it is gone.
        if (const auto oldest = store.OldestNumber(); oldest && *oldest < number) {
            if (const auto oldestTime = StoredPacketTime(store, *oldest)) {
                number_ = *oldest;
                time_ = *oldestTime;
                return true;
            }
        }
        number_ = number;
        time_ = time;
        return true;
    }
    if (number < *number_) {
        number_ = number;
        time_ = time;
        return true;
    }
    return false;
}

std::optional<CaptureMicros> StoredPacketTime(const PacketStore& store, std::uint32_t number) {
    std::optional<CaptureMicros> time;
    store.VisitFrom(number, 1, [&](std::uint32_t found, const PacketEntry& entry) {
        if (found == number)
            time = TimeOf(entry);
    });
    return time;
}

std::vector<std::optional<CaptureMicros>>
StoredPacketTimes(const PacketStore& store, std::span<const std::uint32_t> numbers) {
    std::vector<std::optional<CaptureMicros>> times(numbers.size());
    if (numbers.empty())
        return times;
    // The places of the numbers, by number: the store is walked once, upwards.
    std::vector<std::size_t> places(numbers.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    if (!std::is_sorted(numbers.begin(), numbers.end())) {
        std::stable_sort(places.begin(), places.end(),
                         [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
    }
    constexpr std::size_t kSlice = 65536;
    std::size_t next = 0;
    std::uint64_t from = numbers[places[0]];
    while (next < places.size()) {
        const std::uint64_t after =
            store.VisitFrom(from, kSlice, [&](std::uint32_t number, const PacketEntry& entry) {
                while (next < places.size() && numbers[places[next]] < number)
                    ++next;
                while (next < places.size() && numbers[places[next]] == number)
                    times[places[next++]] = TimeOf(entry);
            });
        if (after == from)
            break; // nothing more is stored at or above `from`
        from = next < places.size() ? std::max<std::uint64_t>(after, numbers[places[next]]) : after;
    }
    return times;
}

} // namespace quillet::ui
