#pragma once

#include "cli/cli_options.h"

#include <cstdio>
#include <optional>
#include <string>

namespace quillet::cli {

// -r: decodes the capture file, filtered and cut as a capture would be.
// `filterText` is the FilterText of -f or -e, if any. Returns the exit status.
int RunOffline(const CliOptions& options, const std::optional<std::string>& filterText,
               std::FILE* out, std::FILE* err);

} // namespace quillet::cli
