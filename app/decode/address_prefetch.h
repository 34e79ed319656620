#pragma once

// Looking addresses up ahead of time. With many hosts (a flood of forged
// sources) the address-text caches no longer fit the processor's cache, and
// each look-up waits for memory three times: the index slot, the entry, the
// text. A caller that formats many frames in a row pushes each frame here a
// dozen frames before it formats it; the frame's hardware and IPv4 address
// look-ups are then loaded in three stages (slots twelve frames ahead,
// entries six ahead, texts three ahead), each stage reading what the one
// before loaded, so that the waits overlap and the rows find what they need.
// Nothing is changed and no lock is taken; a small cache is left alone.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillet {

class AddressTextPrefetcher {
public:
    static constexpr std::size_t kAhead = 12;

    // The frame (its captured bytes, of which `size` are read) that is
    // formatted kAhead pushes from now; nullptr when there is none (the last
    // frames of a batch), which keeps the stages of the frames before going.
    // The bytes must stay valid for kAhead more pushes.
    void Push(const std::uint8_t* frame, std::size_t size);

private:
    struct Frame {
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
    };
    std::array<Frame, kAhead> frames_{};
    std::size_t next_ = 0;
};

} // namespace quillet
