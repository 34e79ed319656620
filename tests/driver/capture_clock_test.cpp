#include "driver/capture_clock.h"
#include "platform/kernel/time.h"

#include <gtest/gtest.h>

namespace quillet::driver {
namespace {

TEST(CaptureClock, TimeBaseTurnsTheCounterIntoTicksSince1970) {
    // 2024-01-01 00:00:00.5 UTC as a file time, at 1 MHz with the counter at 777.
    const std::uint64_t fileTime = (1704067200ULL + 11644473600ULL) * 10000000ULL + 5000000ULL;
    const std::int64_t base = ComputeTimeBase(fileTime, 777, 1000000);
    EXPECT_EQ(base, 1704067200LL * 1000000 + 500000 - 777);
    const CaptureTime t = CaptureTimeAt(777 + base, 1000000);
    EXPECT_EQ(t.seconds, 1704067200u);
    EXPECT_EQ(t.microseconds, 500000u);
}

TEST(CaptureClock, MicrosecondsTruncateAtAnyFrequency) {
    struct Case {
        std::int64_t t;
        std::uint64_t f;
        CaptureTime expected;
    };
    const Case cases[] = {
        {3 * 1000000000LL + 999999999, 1000000000, {3, 999999}},
        {10 * 3 + 2, 3, {10, 666666}},
        {5, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        const CaptureTime t = CaptureTimeAt(c.t, c.f);
        EXPECT_EQ(t.seconds, c.expected.seconds) << c.t;
        EXPECT_EQ(t.microseconds, c.expected.microseconds) << c.t;
    }
}

TEST(CaptureClock, CounterClockGivesTheCurrentTime) {
    CounterClock clock;
    ASSERT_TRUE(clock.Valid());
    const CaptureTime t = clock.Now();
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_NEAR(static_cast<double>(t.seconds), static_cast<double>(now), 2.0);
    EXPECT_LT(t.microseconds, 1000000u);
}

// A frame stamped at an earlier counter value gets that moment's time, on
// the same scale as Now.
TEST(CaptureClock, CounterClockAtAnEarlierCounterIsThatMuchEarlier) {
    CounterClock clock;
    ASSERT_TRUE(clock.Valid());
    const std::uint64_t counter = QueryPerformanceCounter();
    const CaptureTime now = clock.At(counter);
    const CaptureTime earlier = clock.At(counter - 1500000000); // 1.5 s before
    const auto micros = [](CaptureTime t) {
        return static_cast<std::int64_t>(t.seconds) * 1000000 + t.microseconds;
    };
    EXPECT_EQ(micros(now) - micros(earlier), 1500000);
    const CaptureTime later = clock.Now();
    EXPECT_GE(micros(later), micros(now));
    EXPECT_LT(micros(later) - micros(now), 1000000);
}

} // namespace
} // namespace quillet::driver
