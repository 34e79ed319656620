#pragma once

#include "cli/cli_options.h"

#include <cstdio>
#include <optional>
#include <string>

namespace quillet::cli {

// --list-adapters: one line per adapter entry, as the driver lists them.
int ListAdapters(std::FILE* out, std::FILE* err);

// -i: a capture through the capture session and its thread. Returns the exit status.
int RunLive(const CliOptions& options, const std::optional<std::string>& filterText, std::FILE* out,
            std::FILE* err);

} // namespace quillet::cli
