#pragma once

// The texts of a followed stream's chunks, as the follow window shows and
// saves them: the bytes as text (printable ASCII, line ends and tabs kept,
// every other byte a "."), or as a hex dump with each side's own offsets.

#include "app/analysis/stream_chunk.h"

#include <cstdint>
#include <string>

namespace quillet::analysis {

// "[12 bytes missing]" and a line end, for a gap.
[[nodiscard]] std::string GapText(std::uint64_t missing);

[[nodiscard]] std::string ChunkText(const StreamChunk& chunk);

// Lines of 16 bytes: "00000010  47 45 54 20 ...  GET ..."; `offset` is the
// side's byte count before the chunk and moves past it.
[[nodiscard]] std::string ChunkHex(const StreamChunk& chunk, std::uint64_t& offset);

} // namespace quillet::analysis
