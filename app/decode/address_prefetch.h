#pragma once

// Looking addresses up ahead of time. With many hosts (a flood of forged
// sources) the address-text caches no longer fit the processor's cache, and
// each look-up waits for memory twice: the index slot, then the entry that
// holds the text. A caller that formats many frames in a row pushes each
// frame here a dozen frames before it formats it; the look-ups of the
// frame's hardware and IPv4 addresses and TCP or UDP ports are then loaded
// in two stages (slots at once, entries kEntryStage pushes later, reading
// the slots loaded before), so that the waits overlap and the rows find what
// they need. Nothing is changed and no lock is taken; small caches are left
// alone.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillet {

namespace decode_detail {
class NameCache;
}

class AddressTextPrefetcher {
public:
    static constexpr std::size_t kAhead = 12;
    static constexpr std::size_t kEntryStage = 6;

    // The frame (its captured bytes, of which `size` are read, only during
    // the call) that is formatted about kAhead pushes from now; nullptr when
    // there is none (the last frames of a batch), which keeps the stages of
    // the frames before going.
    void Push(const std::uint8_t* frame, std::size_t size);

private:
    // The keys a frame's row looks up (count of them used).
    struct Keys {
        std::array<const decode_detail::NameCache*, 6> caches{};
        std::array<std::uint64_t, 6> keys{};
        std::size_t count = 0;
    };
    std::array<Keys, kEntryStage> waiting_{};
    std::size_t next_ = 0;
};

} // namespace quillet
