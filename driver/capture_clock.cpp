#include "driver/capture_clock.h"

#include "platform/kernel/time.h"

#include <cstdint>

namespace quillet::driver {
namespace {
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
} // namespace

std::int64_t ComputeTimeBase(std::uint64_t fileTime, std::uint64_t counter,
                             std::uint64_t frequency) {
    const auto ft = static_cast<std::int64_t>(fileTime);
    const auto f = static_cast<std::int64_t>(frequency);
    const auto q = static_cast<std::int64_t>(counter);
    return (ft % kTicksPerSecond) * f / kTicksPerSecond +
           (ft / kTicksPerSecond - kSecondsFrom1601To1970) * f - q;
}

CaptureTime CaptureTimeAt(std::int64_t t, std::uint64_t frequency) {
    const auto f = static_cast<std::int64_t>(frequency);
    if (f <= 0)
        return {};
    // The platform's counter runs in nanoseconds: dividing by constants lets
    // the compiler multiply instead, once per frame.
    if (f == 1000000000) {
        const std::int64_t seconds = t / 1000000000;
        const std::int64_t remainder = t - seconds * 1000000000;
        return CaptureTime{static_cast<std::uint32_t>(seconds),
                           static_cast<std::uint32_t>(remainder / 1000)};
    }
    const std::int64_t seconds = t / f;
    const std::int64_t remainder = t - seconds * f;
    // remainder * 10^6 fits in 64 bits for every frequency below 9.2 THz.
    const std::int64_t microseconds =
        f <= INT64_MAX / 1000000
            ? remainder * 1000000 / f
            : static_cast<std::int64_t>(static_cast<__int128>(remainder) * 1000000 / f);
    return CaptureTime{static_cast<std::uint32_t>(seconds),
                       static_cast<std::uint32_t>(microseconds)};
}

CounterClock::CounterClock() {
    const std::uint64_t fileTime = GetSystemTimeAsFileTime();
    const std::uint64_t counter = QueryPerformanceCounter();
    const std::uint64_t frequency = QueryPerformanceFrequency();
    if (fileTime == 0 || frequency == 0)
        return;
    timeBase_ = ComputeTimeBase(fileTime, counter, frequency);
    valid_ = true;
}

CaptureTime CounterClock::Now() {
    return At(QueryPerformanceCounter());
}

CaptureTime CounterClock::At(std::uint64_t counter) {
    return CaptureTimeAt(static_cast<std::int64_t>(counter) + timeBase_,
                         QueryPerformanceFrequency());
}

} // namespace quillet::driver
