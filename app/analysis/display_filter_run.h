#pragma once

// A display filter run over the packet store, oldest packet first, a slice at
// a time: the interface thread calls RunSlice between its other work, so no
// walk holds the store (and with it the capture thread) for longer than one
// slice. The run remembers where it stopped, so packets the capture thread
// adds later are filtered by the next slices: a live capture keeps being
// filtered. The matching packets keep the store's numbers.

#include "app/analysis/display_filter.h"
#include "app/capture/packet_store.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillet::analysis {

class DisplayFilterRun {
public:
    explicit DisplayFilterRun(std::shared_ptr<const DisplayFilter> filter)
        : filter_(std::move(filter)) {}

    // Filters at most `maxPackets` packets numbered `Next()` or higher and
    // returns how many it looked at (0: the run has caught up with the store).
    std::size_t RunSlice(const PacketStore& store, std::size_t maxPackets);

    // The numbers of the matching packets so far, in rising order.
    [[nodiscard]] const std::vector<std::uint32_t>& Matches() const { return matches_; }
    // How many packets the run has looked at.
    [[nodiscard]] std::uint64_t Examined() const { return examined_; }
    // The number of the next packet to look at.
    [[nodiscard]] std::uint64_t Next() const { return next_; }

    // Forgets the matches below `oldest` (packets the store no longer keeps);
    // returns how many it dropped from the front of Matches().
    std::size_t DropBefore(std::uint32_t oldest);

    // Starts again from the first packet (after the store was emptied).
    void Restart();

private:
    std::shared_ptr<const DisplayFilter> filter_;
    std::vector<std::uint32_t> matches_;
    std::uint64_t next_ = 0;
    std::uint64_t examined_ = 0;
};

} // namespace quillet::analysis
