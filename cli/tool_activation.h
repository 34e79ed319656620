#pragma once

// The driver's activation for the tool, with its reason on standard error
// when it fails.

#include "quillutl/capture_library.h"
#include "quillutl/driver_start.h"

#include <cstdio>

namespace quillet::cli {

// Activates the driver; false after telling why. `loaded` is what
// ReleaseDriver takes back.
bool ActivateForTool(quillutl::CaptureLibrary& library, bool& loaded, std::FILE* err,
                     const DriverStartConfig& start = {});

} // namespace quillet::cli
