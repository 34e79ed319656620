#pragma once

// A piece of a followed conversation: bytes one side sent, in order, or a gap
// where the capture lost bytes of that side.

#include "app/analysis/stream_key.h"

#include <cstdint>
#include <vector>

namespace quillet::analysis {

struct StreamChunk {
    StreamSide side = StreamSide::Client;
    std::vector<std::uint8_t> bytes;
    // A gap: `missing` bytes of the side's stream were never captured; no bytes.
    std::uint64_t missing = 0;

    [[nodiscard]] bool Gap() const { return missing != 0; }
};

} // namespace quillet::analysis
