#pragma once

// The command line of quillet-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::cli {

enum class CliMode { kNone, kListAdapters, kLive, kRead };

struct CliOptions {
    CliMode mode = CliMode::kNone;
    std::string adapter;                   // -i
    std::string readFile;                  // -r
    std::optional<std::uint32_t> count;    // -c
    std::optional<std::string> filter;     // -f, a FilterText
    std::optional<std::string> expression; // -e, the expression language
    std::optional<std::uint32_t> snapshot; // -s
    bool promiscuous = false;              // -p
    std::optional<std::string> writeFile;  // -w
    bool details = false;                  // --details
    bool stats = false;                    // --stats
    bool printFilter = false;              // --print-filter
    bool printProgram = false;             // -d
};

// The snapshot length a capture uses: -s, where 0 (as "MaxPacketSize" 0 in
// the settings) and no -s mean 1536 bytes.
std::uint32_t SnapshotLength(const CliOptions& options);

// Parses argv[1..]; nullopt with `*error` set for bad usage.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

extern const char* const kCliUsage;

} // namespace quillet::cli
