#include "app/analysis/display_filter_run.h"

#include <algorithm>

namespace quillet::analysis {

std::size_t DisplayFilterRun::RunSlice(const PacketStore& store, std::size_t maxPackets) {
    std::size_t seen = 0;
    next_ = store.VisitFrom(next_, maxPackets, [&](std::uint32_t number, const PacketEntry& entry) {
        ++seen;
        if (filter_->Matches(entry))
            matches_.push_back(number);
    });
    examined_ += seen;
    return seen;
}

std::size_t DisplayFilterRun::DropBefore(std::uint32_t oldest) {
    const auto end = std::lower_bound(matches_.begin(), matches_.end(), oldest);
    const auto dropped = static_cast<std::size_t>(end - matches_.begin());
    matches_.erase(matches_.begin(), end);
    return dropped;
}

void DisplayFilterRun::Restart() {
    matches_.clear();
    next_ = 0;
    examined_ = 0;
}

} // namespace quillet::analysis
