#pragma once

// Stream adapters: a capture stream (classic or pcapng, as quillet-cli -w -
// or any capture tool writes it) arriving on standard input or a FIFO, taken
// as a live adapter. Each frame is indicated as it arrives; the driver stamps
// it with its own clock, as any live frame. A stream is read once: its reader
// stays open from the first binding to the end of the layer, so closing and
// opening the adapter again continues where it was. While no binding wants
// frames the stream is not read (its writer waits), so nothing is lost
// between the open and the packet filter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The adapter that NdisSetStreamInput(PATH) ("-": standard input) makes.
inline constexpr std::string_view kStreamAdapterName = "STREAM1";

// Adds a stream adapter reading `path` ("-": standard input). The stream is
// opened (never blocking) when a protocol first opens the adapter; a path that
// cannot be opened fails that open. False as AddAdapter.
bool AddStreamAdapter(std::string_view name, std::string_view displayName, std::string path);

struct StreamInputState {
    bool ended = false;         // the stream ended (cleanly or not) or cannot be read
    std::uint32_t error = 0;    // 0, or why it ended (capfile::CaptureFileErrorText)
    std::uint64_t accepted = 0; // frames a binding's receive handler took
};

// The capture on the stream adapter `name` is set up: its frames may flow.
// False when there is no such stream adapter.
bool ReleaseStreamAdapter(std::string_view name);

// The state of the stream adapter `name`, or nullopt when there is no such one.
[[nodiscard]] std::optional<StreamInputState> StreamAdapterState(std::string_view name);

// "Capture stream on standard input" or "Capture stream from <file name>",
// within the display name's 63 characters.
[[nodiscard]] std::string StreamDisplayName(std::string_view path);

} // namespace quillet
