#pragma once

// When a replayed frame is due at its file's pace. The schedule is absolute:
// each frame is due at the first frame's time plus the file's gaps since then
// (each bounded as ReplayGap bounds it), so time spent indicating frames
// never adds up into drift. A replay further behind than `behindLimit` (a
// stalled receiver, a suspended process) starts a new schedule at the frame
// it is at instead of sending its backlog at once.

#include <chrono>
#include <cstdint>

namespace quillet::ndis_detail {

class ReplaySchedule {
public:
    using Clock = std::chrono::steady_clock;

    ReplaySchedule(std::chrono::microseconds longestGap, Clock::duration behindLimit)
        : longestGap_(longestGap), behindLimit_(behindLimit) {}

    // The time the frame stamped `stampMicros` is due, asked at `now`; the
    // frame is then taken as sent.
    Clock::time_point Due(Clock::time_point now, std::uint64_t stampMicros);
    // The next frame starts a new schedule (a loop, a pause while unwanted).
    void Restart() { started_ = false; }

private:
    std::chrono::microseconds longestGap_;
    Clock::duration behindLimit_;
    bool started_ = false;
    Clock::time_point due_{};
    std::uint64_t previous_ = 0;
};

} // namespace quillet::ndis_detail
