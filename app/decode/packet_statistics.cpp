#include "app/decode/packet_statistics.h"

namespace quillet {

PacketCounts PacketStatistics::Snapshot() const {
    PacketCounts counts;
    for (std::size_t i = 0; i < kAllTrafficCounterCount; ++i)
        counts.values[i] = counters_[i].load(std::memory_order_relaxed);
    return counts;
}

void PacketStatistics::Restore(const PacketCounts& counts) {
    for (std::size_t i = 0; i < kAllTrafficCounterCount; ++i)
        counters_[i].store(counts.values[i], std::memory_order_relaxed);
}

void PacketStatistics::Reset() {
    Restore(PacketCounts{});
}

PacketStatistics& TrafficCounters() {
    static PacketStatistics counters;
    return counters;
}

} // namespace quillet
