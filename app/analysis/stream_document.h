#pragma once

// What the follow window shows of a followed stream: runs of text, each from
// one side, in the order sent (as text or as a hex dump with each side's own
// offsets), and one line per side naming it with its byte count.

#include "app/analysis/follow_stream.h"

#include <string>
#include <vector>

namespace quillet::analysis {

enum class StreamForm : std::uint8_t { Text, Hex };

struct StreamRun {
    StreamSide side = StreamSide::Client;
    std::string text;
};

[[nodiscard]] std::vector<StreamRun> StreamRuns(const FollowedStream& stream, StreamForm form);

// "10.0.0.1:1032 > 10.0.0.2:80: 16 bytes in 4 packets" (and ", 3 bytes
// missing" when the capture lost some).
[[nodiscard]] std::string SideSummary(const FollowedStream& stream, StreamSide side);

// "Follow TCP Stream" or "Follow UDP Stream".
[[nodiscard]] std::string StreamTitle(const FollowedStream& stream);

} // namespace quillet::analysis
