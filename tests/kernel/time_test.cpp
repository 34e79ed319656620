#include "platform/kernel/time.h"

#include <chrono>
#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(TimeTest, FileTimeConvertsToUnixSecondsAndMicroseconds) {
    struct Case {
        std::uint64_t fileTime;
        std::uint64_t seconds;
        std::uint32_t microseconds;
    };
    const Case cases[] = {
        {kFileTimeUnixEpoch, 0, 0},
        {kFileTimeUnixEpoch + 15, 0, 1},
        {kFileTimeUnixEpoch + 10000000ULL * 86400 + 1234567, 86400, 123456},
        {kFileTimeUnixEpoch - 1, 0, 0},
    };
    for (const auto& c : cases) {
        const UnixTime t = FileTimeToUnixTime(c.fileTime);
        EXPECT_EQ(t.seconds, c.seconds) << c.fileTime;
        EXPECT_EQ(t.microseconds, c.microseconds) << c.fileTime;
    }
}

TEST(TimeTest, SystemTimeMatchesTheClock) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const UnixTime t = FileTimeToUnixTime(GetSystemTimeAsFileTime());
    EXPECT_NEAR(static_cast<double>(t.seconds), static_cast<double>(now), 2.0);
}

TEST(TimeTest, PerformanceCounterAdvancesAtItsFrequency) {
    const std::uint64_t start = QueryPerformanceCounter();
    Sleep(20);
    const std::uint64_t elapsed = QueryPerformanceCounter() - start;
    EXPECT_GE(elapsed, QueryPerformanceFrequency() / 50);
}

} // namespace
} // namespace quillet
