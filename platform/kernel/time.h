#pragma once

// System time, the performance counter and sleeping.

#include <cstdint>

namespace quillet {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01 (both UTC).
inline constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// The current UTC time as a file time: 100 ns units since 1601-01-01.
[[nodiscard]] std::uint64_t GetSystemTimeAsFileTime();

// Converts a file time to seconds and microseconds since 1970 (times before
// 1970 give 0 seconds and 0 microseconds).
struct UnixTime {
    std::uint64_t seconds = 0;
    std::uint32_t microseconds = 0;
};
[[nodiscard]] UnixTime FileTimeToUnixTime(std::uint64_t fileTime);

// A monotonic counter and its ticks per second (the counter runs in nanoseconds).
[[nodiscard]] std::uint64_t QueryPerformanceCounter();
[[nodiscard]] std::uint64_t QueryPerformanceFrequency();

// Milliseconds since an arbitrary start, wrapping at 2^32.
[[nodiscard]] std::uint32_t GetTickCount();

// Suspends the calling thread for at least `milliseconds`; 0 yields.
void Sleep(std::uint32_t milliseconds);

} // namespace quillet
