#pragma once

#include "cli/cli_options.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace quillet::cli {

// -r: decodes the capture file, filtered and cut as a capture would be.
// `filterText` is the FilterText of the options, if any; `afterOpen` runs
// once the input is open (-Z), and false from it ends the run. Returns the
// exit status.
int RunOffline(const CliOptions& options, const std::optional<std::string>& filterText,
               std::FILE* out, std::FILE* err, const std::function<bool()>& afterOpen = {});

} // namespace quillet::cli
