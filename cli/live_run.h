#pragma once

#include "cli/cli_options.h"
#include "quillutl/driver_start.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace quillet::cli {

// -i: a capture through the capture session and its thread, the driver
// started with `start` (a stream input of -i is added to it). `afterOpen`
// runs once the capture has started (-Z); false from it ends the capture.
// Returns the exit status.
int RunLive(const CliOptions& options, const std::optional<std::string>& filterText,
            const DriverStartConfig& start, std::FILE* out, std::FILE* err,
            const std::function<bool()>& afterOpen = {});

} // namespace quillet::cli
