#pragma once

// The packet list's time column: the capture time of each packet shown as the time
// of day (the details pane's own text), as seconds since the first packet, as
// seconds since the previous packet shown, or as the date and the time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet {
class PacketStore;
}

namespace quillet::ui {

enum class TimeFormat : std::int32_t {
    TimeOfDay = 0,
    SinceFirst = 1,
    SincePrevious = 2,
    DateAndTime = 3,
};

// A stored value as a format; nullopt for a value that names none.
[[nodiscard]] std::optional<TimeFormat> TimeFormatOf(std::int32_t value);

// A capture time: microseconds since 1970-01-01 00:00:00 UTC.
using CaptureMicros = std::int64_t;

// The text of `time` in `format`. `reference` is the first packet's time for
// SinceFirst and the previous shown packet's for SincePrevious (none: 0 seconds);
// `zoneOffset` the seconds local time is ahead of UTC, for TimeOfDay.
[[nodiscard]] std::string TimeColumnText(TimeFormat format, CaptureMicros time,
                                         std::optional<CaptureMicros> reference,
                                         std::int64_t zoneOffset);

// The time of the first packet since the store was last emptied, shared by the
// lists that show seconds since it. It is the oldest packet the store held when a
// time was first asked for, or an older one noted later.
class TimeOrigin {
public:
    // Notes that packet `number` of `store` was captured at `time`; true when the
    // origin changed.
    bool Note(const PacketStore& store, std::uint32_t number, CaptureMicros time);
    [[nodiscard]] std::optional<CaptureMicros> Time() const { return time_; }

private:
    std::uint64_t clears_ = 0;
    std::optional<std::uint32_t> number_;
    std::optional<CaptureMicros> time_;
};

// The capture time of stored packet `number`; nullopt when the store no longer
// holds it.
[[nodiscard]] std::optional<CaptureMicros> StoredPacketTime(const PacketStore& store,
                                                            std::uint32_t number);
// The capture times of the stored packets `numbers`, in one walk through the store
// (in slices, so the capture thread is held only briefly); nullopt where the store
// no longer holds one.
[[nodiscard]] std::vector<std::optional<CaptureMicros>>
StoredPacketTimes(const PacketStore& store, std::span<const std::uint32_t> numbers);

} // namespace quillet::ui
