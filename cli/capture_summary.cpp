#include "cli/capture_summary.h"

#include "app/capture/capture_session.h"

namespace quillet::cli {

std::string CaptureSummaryLine(const CaptureCounts& c) {
    return std::to_string(c.captured) + " packets captured, " + std::to_string(c.driverDrops) +
           " dropped by the driver, " + std::to_string(c.kernelDrops) + " dropped by the kernel";
}

void ReadDropCounts(CaptureSession& session, CaptureCounts* counts) {
    // Nothing known (a library that cannot tell) counts as nothing lost.
    const std::optional<quillutl::PacketStats> stats = session.DropCounts();
    counts->driverDrops = stats ? stats->driverDropped : 0;
    counts->kernelDrops = stats ? stats->kernelDropped : 0;
}

} // namespace quillet::cli
