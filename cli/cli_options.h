#pragma once

// The command line of quillet-cli, parsed as getopt_long parses it: short
// options may be joined with their values (-c5) and with each other (-pn),
// long ones take "--name=value" or "--name value", "--" ends the options, and
// words that are not options make up the filter (in the capture library's
// syntax, as -f takes it).

#include "app/decode/decode_level.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::cli {

enum class CliMode { kNone, kListAdapters, kLive, kRead };

struct CliOptions {
    CliMode mode = CliMode::kNone;
    std::string adapter;                      // -i ("-" or a FIFO: a capture stream)
    std::string readFile;                     // -r ("-": standard input)
    std::optional<std::uint32_t> count;       // -c
    std::optional<std::string> filter;        // -f or the trailing words, a FilterText
    std::optional<std::string> expression;    // -e, the expression language
    std::optional<std::uint32_t> snapshot;    // -s
    bool promiscuous = false;                 // -p
    std::optional<std::string> writeFile;     // -w ("-": standard output)
    bool details = false;                     // --details
    bool stats = false;                       // --stats
    DecodeLevel decode = kDefaultDecodeLevel; // --decode=classic|full
    bool printFilter = false;                 // --print-filter
    bool printProgram = false;                // -d
    bool help = false;                        // -h, --help
    bool version = false;                     // --version

    // -w -: the capture goes to standard output, so no rows go there.
    [[nodiscard]] bool writesToStandardOutput() const { return writeFile && *writeFile == "-"; }
};

// The snapshot length a capture uses: -s, where 0 (as "MaxPacketSize" 0 in
// the settings) and no -s mean 1536 bytes.
std::uint32_t SnapshotLength(const CliOptions& options);

// Parses argv[1..]; nullopt with `*error` set for bad usage. With -h or
// --version the rest of the line is not checked.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// The --help text.
extern const char* const kCliUsage;

} // namespace quillet::cli
