#pragma once

// The line a capture ends with on standard error, also after ^C:
// "N packets captured, N dropped by the driver, N dropped by the kernel".

#include <cstdint>
#include <string>

namespace quillet {
class CaptureSession;
}

namespace quillet::cli {

struct CaptureCounts {
    std::uint64_t captured = 0;    // packets the capture thread handled
    std::uint64_t driverDrops = 0; // frames the driver's ring refused
    std::uint64_t kernelDrops = 0; // frames the kernel dropped before the adapter saw them
};

[[nodiscard]] std::string CaptureSummaryLine(const CaptureCounts& counts);

// The drop counters of the session's capture, read before it stops.
void ReadDropCounts(CaptureSession& session, CaptureCounts* counts);

} // namespace quillet::cli
