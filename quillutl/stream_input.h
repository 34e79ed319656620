#pragma once

// The capture stream a program reads as an adapter (DriverStartConfig's
// streamInput): its adapter's name, when its frames may flow, and how far it is.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::quillutl {

// The adapter the stream input becomes.
inline constexpr std::string_view kStreamInputAdapter = "STREAM1";

struct StreamInputProgress {
    bool ended = false;         // the stream ended (cleanly or not) or cannot be read
    std::uint32_t error = 0;    // 0, or why it ended (capfile::CaptureFileErrorText)
    std::uint64_t accepted = 0; // frames a binding's receive handler took
};

// The capture on the stream adapter `adapter` is set up: its frames may flow.
// False when there is no such stream adapter.
bool ReleaseStreamInput(std::string_view adapter);
// The progress of the stream adapter `adapter`, or nullopt when there is no such one.
[[nodiscard]] std::optional<StreamInputProgress> StreamInputState(std::string_view adapter);

} // namespace quillet::quillutl
