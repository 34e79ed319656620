#pragma once

// Time stamps of capture records. At open the binding computes TimeBase, the
// offset that turns a performance counter value into counter ticks since
// 1970-01-01 00:00:00 UTC; every record then takes the counter at the frame's
// arrival plus TimeBase, split into seconds and microseconds.

#include <cstdint>

namespace quillet::driver {

struct CaptureTime {
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0;
};

// TimeBase from a file time (100 ns units since 1601-01-01), the counter
// value read just after it and the counter's frequency, in signed 64-bit
// arithmetic with truncating division:
//   (ft mod 10^7) * f / 10^7 + (ft / 10^7 - 11644473600) * f - q
std::int64_t ComputeTimeBase(std::uint64_t fileTime, std::uint64_t counter,
                             std::uint64_t frequency);

// Seconds and microseconds of t = counter + timeBase at frequency f:
// seconds = t / f, microseconds = (t mod f) * 10^6 / f. A frequency of 0 gives 0.
CaptureTime CaptureTimeAt(std::int64_t counterPlusTimeBase, std::uint64_t frequency);

// Where the receive path takes the time stamp of a record from.
class RecordClock {
public:
    virtual ~RecordClock() = default;
    virtual CaptureTime Now() = 0;
    // The time stamp of a frame that arrived when the performance counter
    // read `counter`. A clock that keeps no counter (a test's) gives Now().
    virtual CaptureTime At(std::uint64_t counter) {
        (void)counter;
        return Now();
    }
};

// The clock of an open binding: the platform's performance counter plus the
// TimeBase taken when the clock was made. The frequency is read at every frame.
// A frame that its source stamped takes the counter of its arrival instead
// of the counter now.
class CounterClock final : public RecordClock {
public:
    // False from valid() when the system time or the counter could not be read.
    CounterClock();
    CaptureTime Now() override;
    CaptureTime At(std::uint64_t counter) override;
    [[nodiscard]] bool Valid() const { return valid_; }
    [[nodiscard]] std::int64_t TimeBase() const { return timeBase_; }

private:
    std::int64_t timeBase_ = 0;
    bool valid_ = false;
};

} // namespace quillet::driver
