#pragma once

// The adapters as -D, --list-adapters and -L show them, and -i's number
// from -D turned back into a name.

#include "cli/cli_options.h"
#include "quillutl/capture_library.h"
#include "quillutl/driver_start.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quillet::cli {

struct AdapterEntry {
    std::string name;
    std::string description;
};

// The adapters the driver lists, in its order; nullopt when it cannot list them.
std::optional<std::vector<AdapterEntry>> ReadAdapters(quillutl::CaptureLibrary& library);

// -D: "1.eth0 (description) [Up, Running]" a line; with `classic`
// (--list-adapters) the driver's own "description|name" entries.
int ListAdapters(bool classic, const DriverStartConfig& start, std::FILE* out, std::FILE* err);

// -L (or -J with `timeStampTypes`): the adapter's link types (time stamp types).
int ListLinkTypes(const std::string& adapter, bool timeStampTypes, std::FILE* out);

// `text` as -i takes it: an adapter's name, or its number in -D's list.
std::string AdapterOfNumber(const std::vector<AdapterEntry>& adapters, const std::string& text);

// The "[Up, Running]" flags of a network interface; the adapters that are no
// interface (sample, replay, stream) are always up and running.
std::string AdapterFlagsText(const std::string& name);

} // namespace quillet::cli
