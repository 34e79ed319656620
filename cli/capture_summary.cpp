#include "cli/capture_summary.h"

#include "app/capture/capture_session.h"

namespace quillet::cli {

std::string CaptureSummaryLine(const CaptureCounts& c) {
    return std::to_string(c.captured) + " packets captured, " + std::to_string(c.driverDrops) +
           " dropped by the driver, " + std::to_string(c.kernelDrops) + " dropped by the kernel";
}

void ReadDropCounts(CaptureSession&, CaptureCounts* counts) {
    // FIXME: the capture library's drop counters (the driver's refused frames
    // and the kernel's drops) are read here once the library offers them.
    counts->driverDrops = 0;
    counts->kernelDrops = 0;
}

} // namespace quillet::cli
