#include "platform/ndis/replay_schedule.h"

#include "platform/ndis/replay_miniport.h"

namespace quillet::ndis_detail {

ReplaySchedule::Clock::time_point ReplaySchedule::Due(Clock::time_point now,
                                                      std::uint64_t stampMicros) {
    if (!started_ || now - due_ > behindLimit_)
        due_ = now;
    else
        due_ += ReplayGap(ReplayPace::Recorded, previous_, stampMicros, longestGap_);
    started_ = true;
    previous_ = stampMicros;
    return due_;
}

} // namespace quillet::ndis_detail
