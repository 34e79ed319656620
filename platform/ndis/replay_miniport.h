#pragma once

// Replay adapters: a capture file (libpcap format, Ethernet link type) played
// back as if its frames were arriving, on the adapter's own receive thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

enum class ReplayPace {
    Recorded, // the gaps between the file's time stamps
    FlatOut,  // as fast as the protocol takes them
};

struct ReplayOptions {
    ReplayPace pace = ReplayPace::Recorded;
    bool loop = true; // start over at the end of the file
};

// The adapter of the bundled sample capture; it always exists once the layer
// has started with its sample adapter enabled (the default).
inline constexpr std::string_view kSampleAdapterName = "SAMPLE1";
inline constexpr std::string_view kSampleAdapterDisplayName = "Sample capture (replay)";

// Where the sample capture is: $QUILLET_SAMPLE_CAPTURE when set, else
// share/quillet/sample.cap beside the lib/quillet folder this library was
// loaded from (installed, or the build tree's copy of data/sample.cap).
[[nodiscard]] std::filesystem::path SampleCapturePath();

// Adds a replay adapter for `file`. The file is read when a protocol opens
// the adapter, so a missing or damaged file fails that open
// (NDIS_STATUS_OPEN_FAILED). False when the name is empty, longer than 31
// characters or taken, or the display name is longer than 63 characters.
bool AddReplayAdapter(std::string_view name, std::string_view displayName,
                      const std::filesystem::path& file, const ReplayOptions& options = {});

// How often the replay adapter `name` has found no binding wanting frames and
// kept its next frame back; nullopt when there is no such replay adapter. Tests
// wait for it rather than for a while.
[[nodiscard]] std::optional<std::uint64_t> ReplayIdleLooks(std::string_view name);

// The wait before the next frame: the gap between the two time stamps for
// Recorded (none when the clock steps back, at most `limit`), none for FlatOut.
[[nodiscard]] std::chrono::microseconds ReplayGap(ReplayPace pace, std::uint64_t previousMicros,
                                                  std::uint64_t nextMicros,
                                                  std::chrono::microseconds limit);

} // namespace quillet
