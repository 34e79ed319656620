#pragma once

// The command line of quillet-cli, parsed as getopt_long parses it: short
// options may be joined with their values (-c5) and with each other (-pn),
// long ones take "--name=value" or "--name value", "--" ends the options, and
// words that are not options make up the filter (in the capture library's
// syntax, as --filter takes it).
//
// The letters mean what they mean to the classic packet-capture tools: -p
// turns promiscuous mode off, -e prints the link-level addresses, -s 0 is the
// longest frame, -w prints no rows. With -T fields, -e names a field instead,
// as the field-printing tools take it.

#include "app/decode/decode_level.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::cli {

enum class CliMode { None, ListAdapters, ListLinkTypes, Live, Read };

// What comes first in each row (-t, -tt, -ttt, -tttt, -ttttt; none of them:
// the time of day).
enum class TimeStamp { TimeOfDay, Omitted, Epoch, SincePrevious, DateAndTime, SinceFirst };

// --rows: "time" (the default: a time field first) or "classic" (the
// window's "number TAB column1 TAB column2").
enum class RowStyle { Time, Classic };

// -T: rows of text, or one of the machine-readable forms.
enum class OutputFormat { Rows, Json, Fields, Csv };

// The longest frame the tool keeps: what -s 0 and no -s mean.
inline constexpr std::uint32_t kMaximumSnapshot = 262144;
// The driver rings -B may ask for, in KiB. The driver allocates a ring whole;
// and it stores a record only below the reader's offset or before the ring's
// end, so a ring must hold a few of the longest frames an adapter indicates
// (64 KiB) to go on taking them.
inline constexpr std::uint32_t kSmallestBufferKiB = 256;
inline constexpr std::uint32_t kLargestBufferKiB = 1048576;

struct CliOptions {
    CliMode mode = CliMode::None;
    std::string adapter;                   // -i: a name, a number from -D, "-" or a FIFO
    std::string readFile;                  // -r ("-": standard input)
    std::optional<std::uint32_t> count;    // -c, never 0
    std::optional<std::string> filter;     // --filter or the trailing words, a FilterText
    std::optional<std::string> filterFile; // -F: the FilterText is this file's text
    std::optional<std::string> expression; // --expression, the expression language
    std::optional<std::uint32_t> snapshot; // -s (0 already turned into the maximum)
    bool promiscuous = true;               // -p turns it off
    bool linkHeader = false;               // -e
    int numeric = 0;                       // -n (names are not looked up)
    bool shortNames = false;               // -N (host names without their domain)
    bool quiet = false;                    // -q
    int verbose = 0;                       // -v, -vv, -vvv: the detail lines
    int hex = 0;                           // -x, -xx
    int hexAscii = 0;                      // -X, -XX
    bool ascii = false;                    // -A
    bool lineBuffered = false;             // -l
    bool packetBuffered = false;           // -U
    bool immediate = false;                // --immediate-mode
    bool nano = false;                     // --nano
    bool packetNumbers = false;            // -#
    TimeStamp timeStamp = TimeStamp::TimeOfDay;
    RowStyle rows = RowStyle::Time;
    OutputFormat format = OutputFormat::Rows;
    std::vector<std::string> fields;            // -e NAME with -T fields or csv
    std::optional<std::string> writeFile;       // -w ("-": standard output)
    bool print = false;                         // --print: rows with -w too
    std::optional<std::uint32_t> rotateSeconds; // -G
    std::optional<std::uint64_t> rotateBytes;   // -C, given in millions of bytes
    std::optional<std::uint32_t> fileCount;     // -W
    std::optional<std::string> user;            // -Z
    std::optional<std::uint32_t> bufferKiB;     // -B
    std::optional<std::string> linkType;        // -y
    DecodeLevel decode = kDefaultDecodeLevel;   // --decode=classic|full
    bool listTimeStampTypes = false;            // -J (with ListLinkTypes)
    bool details = false;                       // --details (also -v)
    bool stats = false;                         // --stats
    bool printFilter = false;                   // --print-filter
    bool dumpProgram = false;                   // -d
    bool listFields = false;                    // --list-fields
    bool classicAdapterList = false;            // --list-adapters (instead of -D)
    bool help = false;                          // -h, --help
    bool version = false;                       // --version

    // -w -: the capture goes to standard output, so no rows go there.
    [[nodiscard]] bool WritesToStandardOutput() const { return writeFile && *writeFile == "-"; }
    // Rows (or the machine-readable records) are printed: always without
    // -w, with it only when --print asks (and never into the capture on
    // standard output).
    [[nodiscard]] bool ShowsRows() const {
        return !writeFile || (print && !WritesToStandardOutput());
    }
    // Each packet's detail lines follow its row.
    [[nodiscard]] bool ShowsDetails() const { return details || verbose > 0; }
};

// The snapshot length a capture uses: -s, or the longest frame.
std::uint32_t SnapshotLength(const CliOptions& options);

// Parses argv[1..]; nullopt with `*error` set for bad usage. With -h or
// --version the rest of the line is not checked.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// The --help text.
extern const char* const kCliUsage;

} // namespace quillet::cli
