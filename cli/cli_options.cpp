#include "cli/cli_options.h"

#include <charconv>
#include <getopt.h>
#include <mutex>

namespace quillet::cli {

const char* const kCliUsage =
    "usage: quillet-cli -D | --list-interfaces\n"
    "       quillet-cli -i ADAPTER [options] [filter words]\n"
    "       quillet-cli -i - | -i FIFO [options] [filter words]\n"
    "       quillet-cli -r FILE [options] [filter words]\n"
    "input:\n"
    "  -D, --list-interfaces    list the adapters, numbered, then exit\n"
    "      --list-adapters      the same as the driver lists them: \"description|name\"\n"
    "  -i, --interface=NAME     capture on this adapter (a name or a number from -D);\n"
    "                           \"-\" or a FIFO's path: the capture stream arriving there\n"
    "  -r, --read=FILE          read a capture file, pcap or pcapng (\"-\": standard input)\n"
    "  -c, --count=N            stop after N packets (N > 0)\n"
    "  -s, --snapshot-length=N  bytes kept per packet (default and 0: 262144)\n"
    "  -p, --no-promiscuous-mode  do not put the adapter into promiscuous mode\n"
    "  -B, --buffer-size=KIB    the driver's ring for the capture, in KiB (256 to\n"
    "                           1048576; default 512)\n"
    "  -y, --linktype=TYPE      the link type (EN10MB)\n"
    "  -L, --list-data-link-types  list the adapter's link types, then exit\n"
    "      --immediate-mode     show each packet as it arrives\n"
    "  -Z, --relinquish-privileges=USER  run as USER once the input is open\n"
    "filter:\n"
    "      --filter=TEXT        a filter in the capture library's syntax\n"
    "                           (the same as trailing filter words)\n"
    "  -F, --filter-file=FILE   the filter is this file's text\n"
    "      --expression=EXPR    a filter in the filter dialog's expression language\n"
    "  -d, --dump-filter-code   print the compiled filter program, then exit\n"
    "      --print-filter       print the filter text (and, with -d, its program)\n"
    "rows:\n"
    "  -t                       no time stamp; -tt seconds since 1970; -ttt since the\n"
    "                           previous packet; -tttt date and time; -ttttt since\n"
    "                           the first packet (default: the time of day)\n"
    "      --time=FORMAT        the same by name: none, epoch, delta, date, since-first,\n"
    "                           time-of-day\n"
    "      --nano               time stamps to the nanosecond\n"
    "      --rows=STYLE         time (default) or classic: \"number TAB summary TAB\n"
    "                           addresses\", as the window lists them\n"
    "  -#, --number             packet numbers first in each row, from 1\n"
    "  -e, --link-header        the hardware addresses in each row\n"
    "  -q, --quiet              the summary alone, without the Info text\n"
    "  -n, --numeric            no host names in the detail lines\n"
    "  -N, --no-domain          host names without their domain\n"
    "  -v, --verbose, --details  each packet's detail lines after its row\n"
    "  -x, -xx, --hex           the packet in hex (-xx: from its link header on)\n"
    "  -X, -XX, --hex-ascii     the same, in hex and as text\n"
    "  -A, --ascii              the packet as text\n"
    "  -l, --line-buffered      write each row out as it is made\n"
    "      --decode=LEVEL       full (the default): also VLAN tags, cooked and raw\n"
    "                           links, IPv6, ICMPv6 and the application protocols,\n"
    "                           with the Info text; classic: the classic\n"
    "                           decoding alone, exactly as before\n"
    "      --stats              print the statistics tree at the end\n"
    "machine-readable output:\n"
    "  -T, --output-format=FORMAT  json (one object per line), fields or csv\n"
    "  -e, --field=NAME         with -T fields or csv: a field to print, in order\n"
    "      --list-fields        list the fields: name, kind, column type, meaning\n"
    "output to files:\n"
    "  -w, --write=FILE         write the packets to a capture file and print no\n"
    "                           rows (\"-\": standard output)\n"
    "      --print              print the rows with -w too\n"
    "  -U, --packet-buffered    write each packet to the file as it comes\n"
    "  -C, --file-size=N        a new file after N million bytes (FILE, FILE1, ...)\n"
    "  -G, --rotate-seconds=N   a new file every N seconds (FILE as strftime(3) takes it)\n"
    "  -W, --file-count=N       with -C: a ring of N files; with -G: stop after N files\n"
    "  -h, --help               print this text, then exit\n"
    "      --version            print the version, then exit\n";

namespace {

enum LongOnly : int {
    Details = 0x100,
    Stats,
    PrintFilter,
    Version,
    Filter,
    Expression,
    Promiscuous,
    Print,
    Immediate,
    Nano,
    Micro,
    Precision,
    Rows,
    Time,
    Decode,
    ListFields,
    ListAdaptersClassic,
};

// The long names of every option; the short ones are in ShortOptions.
constexpr option kLongOptions[] = {
    {"list-interfaces", no_argument, nullptr, 'D'},
    {"list-adapters", no_argument, nullptr, ListAdaptersClassic},
    {"interface", required_argument, nullptr, 'i'},
    {"read", required_argument, nullptr, 'r'},
    {"count", required_argument, nullptr, 'c'},
    {"snapshot-length", required_argument, nullptr, 's'},
    {"no-promiscuous-mode", no_argument, nullptr, 'p'},
    {"buffer-size", required_argument, nullptr, 'B'},
    {"linktype", required_argument, nullptr, 'y'},
    {"list-data-link-types", no_argument, nullptr, 'L'},
    {"relinquish-privileges", required_argument, nullptr, 'Z'},
    {"filter-file", required_argument, nullptr, 'F'},
    {"dump-filter-code", no_argument, nullptr, 'd'},
    {"number", no_argument, nullptr, '#'},
    {"link-header", no_argument, nullptr, 'e'},
    {"field", required_argument, nullptr, 'E'},
    {"quiet", no_argument, nullptr, 'q'},
    {"numeric", no_argument, nullptr, 'n'},
    {"no-domain", no_argument, nullptr, 'N'},
    {"verbose", no_argument, nullptr, 'v'},
    {"hex", no_argument, nullptr, 'x'},
    {"hex-ascii", no_argument, nullptr, 'X'},
    {"ascii", no_argument, nullptr, 'A'},
    {"line-buffered", no_argument, nullptr, 'l'},
    {"packet-buffered", no_argument, nullptr, 'U'},
    {"output-format", required_argument, nullptr, 'T'},
    {"write", required_argument, nullptr, 'w'},
    {"file-size", required_argument, nullptr, 'C'},
    {"rotate-seconds", required_argument, nullptr, 'G'},
    {"file-count", required_argument, nullptr, 'W'},
    {"absolute-tcp-sequence-numbers", no_argument, nullptr, 'S'},
    {"direction", required_argument, nullptr, 'Q'},
    {"monitor-mode", no_argument, nullptr, 'I'},
    {"time-stamp-type", required_argument, nullptr, 'j'},
    {"list-time-stamp-types", no_argument, nullptr, 'J'},
    {"help", no_argument, nullptr, 'h'},
    {"details", no_argument, nullptr, Details},
    {"stats", no_argument, nullptr, Stats},
    {"print-filter", no_argument, nullptr, PrintFilter},
    {"version", no_argument, nullptr, Version},
    {"filter", required_argument, nullptr, Filter},
    {"expression", required_argument, nullptr, Expression},
    {"promiscuous", no_argument, nullptr, Promiscuous},
    {"print", no_argument, nullptr, Print},
    {"immediate-mode", no_argument, nullptr, Immediate},
    {"nano", no_argument, nullptr, Nano},
    {"micro", no_argument, nullptr, Micro},
    {"time-stamp-precision", required_argument, nullptr, Precision},
    {"rows", required_argument, nullptr, Rows},
    {"time", required_argument, nullptr, Time},
    {"decode", required_argument, nullptr, Decode},
    {"list-fields", no_argument, nullptr, ListFields},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes a missing value ':' instead of '?'. With -T fields
// or csv, -e takes a field's name (and stands for --field).
const char* ShortOptions(bool eTakesField) {
    return eTakesField ? ":Di:r:c:s:pB:y:LZ:F:d#e:qnNvxXAlUT:w:C:G:W:SQ:Ij:Jhft"
                       : ":Di:r:c:s:pB:y:LZ:F:d#eqnNvxXAlUT:w:C:G:W:SQ:Ij:Jhft";
}

template <typename Unsigned>
std::optional<Unsigned> Number(const std::string& s) {
    Unsigned v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || s.empty())
        return std::nullopt;
    return v;
}

// getopt_long keeps its place in globals.
std::mutex& ParserMutex() {
    static std::mutex mutex;
    return mutex;
}

// The option getopt_long has just refused, as the user wrote it: optind is
// past its word; a long option without what follows "=", a short one alone.
std::string WrittenOption(const std::vector<char*>& argv, int next, int shortCode) {
    // argv ends with its null pointer.
    const std::string word = next >= 1 && static_cast<std::size_t>(next) < argv.size()
                                 ? argv[static_cast<std::size_t>(next - 1)]
                                 : "";
    if (word.rfind("--", 0) == 0)
        return word.substr(0, word.find('='));
    if (shortCode > 0 && shortCode < 0x100)
        return std::string("-") + static_cast<char>(shortCode);
    return word;
}

// The option as the user wrote it, for messages.
std::string OptionName(int code, int longIndex) {
    if (longIndex >= 0)
        return std::string("--") + kLongOptions[longIndex].name;
    return std::string("-") + static_cast<char>(code);
}

std::optional<OutputFormat> FormatNamed(const std::string& name) {
    if (name == "json")
        return OutputFormat::Json;
    if (name == "fields")
        return OutputFormat::Fields;
    if (name == "csv")
        return OutputFormat::Csv;
    if (name == "text" || name == "rows")
        return OutputFormat::Rows;
    return std::nullopt;
}

std::optional<TimeStamp> TimeStampNamed(const std::string& name) {
    struct Named {
        const char* name;
        TimeStamp stamp;
    };
    static constexpr Named kNames[] = {
        {"time-of-day", TimeStamp::TimeOfDay}, {"none", TimeStamp::Omitted},
        {"epoch", TimeStamp::Epoch},           {"delta", TimeStamp::SincePrevious},
        {"date", TimeStamp::DateAndTime},      {"since-first", TimeStamp::SinceFirst},
    };
    for (const Named& n : kNames) {
        if (name == n.name)
            return n.stamp;
    }
    return std::nullopt;
}

// -t once, twice, ... five times.
TimeStamp TimeStampOfCount(int count) {
    switch (count) {
    case 1:
        return TimeStamp::Omitted;
    case 2:
        return TimeStamp::Epoch;
    case 3:
        return TimeStamp::SincePrevious;
    case 4:
        return TimeStamp::DateAndTime;
    default:
        return TimeStamp::SinceFirst;
    }
}

// The -T value of the line, found by a first pass that only looks for it:
// it decides what -e means. Everything else is checked by the real pass.
bool FieldsFormatAsked(std::vector<char*>& argv) {
    opterr = 0;
    optind = 0;
    bool asked = false;
    const int argc = static_cast<int>(argv.size()) - 1;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ShortOptions(false), kLongOptions, nullptr);
        if (c == -1)
            break;
        if (c == 'T' && optarg != nullptr) {
            const auto format = FormatNamed(optarg);
            asked = format == OutputFormat::Fields || format == OutputFormat::Csv;
        }
    }
    return asked;
}

} // namespace

std::uint32_t SnapshotLength(const CliOptions& options) {
    return options.snapshot ? *options.snapshot : kMaximumSnapshot;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    CliOptions o;
    std::vector<std::string> words;
    int timeCount = 0;
    {
        std::lock_guard lock(ParserMutex());
        std::vector<std::string> copies;
        copies.reserve(args.size() + 1);
        copies.emplace_back("quillet-cli");
        copies.insert(copies.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(copies.size());

        // The first pass may permute argv; the second takes it as it is.
        std::vector<char*> scan = argv;
        const char* const shortOptions = ShortOptions(FieldsFormatAsked(scan));

        opterr = 0;
        optind = 0; // 0, not 1: glibc starts afresh, permutation state included
        auto setMode = [&](CliMode m) {
            if (o.mode != CliMode::None && o.mode != m) {
                *error = "choose one of -D (--list-interfaces), -i and -r";
                return false;
            }
            o.mode = m;
            return true;
        };
        for (;;) {
            int longIndex = -1;
            const int c = getopt_long(argc, argv.data(), shortOptions, kLongOptions, &longIndex);
            if (c == -1)
                break;
            const std::string value = optarg != nullptr ? optarg : "";
            auto refuse = [&](const std::string& why) {
                *error = "option " + OptionName(c, longIndex) + " " + why;
                return false;
            };
            auto number = [&](auto* out) {
                using Value = typename std::remove_reference_t<decltype(*out)>::value_type;
                *out = Number<Value>(value);
                if (!*out)
                    return refuse("needs a decimal number, not \"" + value + "\"");
                return true;
            };
            auto positive = [&](auto* out) {
                if (!number(out))
                    return false;
                if (**out == 0)
                    return refuse("needs a number above 0");
                return true;
            };
            bool ok = true;
            switch (c) {
            case 'D':
                ok = setMode(CliMode::ListAdapters);
                break;
            case ListAdaptersClassic:
                // The driver's own "description|name" lines, as scripts read them.
                ok = setMode(CliMode::ListAdapters);
                o.classicAdapterList = true;
                break;
            case 'L':
            case 'J':
                // -i before -L names the adapter whose types are listed.
                if (o.mode == CliMode::Live)
                    o.mode = CliMode::None;
                ok = setMode(CliMode::ListLinkTypes);
                o.listTimeStampTypes = c == 'J';
                break;
            case 'i':
                o.adapter = value;
                // With -L the adapter is the one whose types are listed.
                if (o.mode != CliMode::ListLinkTypes)
                    ok = setMode(CliMode::Live);
                break;
            case 'r':
                o.readFile = value;
                ok = setMode(CliMode::Read);
                break;
            case 'c':
                ok = positive(&o.count);
                break;
            case 's':
                ok = number(&o.snapshot);
                // As the capture tools take it: 0 is the longest frame.
                if (ok && (*o.snapshot == 0 || *o.snapshot > kMaximumSnapshot))
                    o.snapshot = kMaximumSnapshot;
                break;
            case 'p':
                o.promiscuous = false;
                break;
            case Promiscuous:
                o.promiscuous = true;
                break;
            case 'B':
                // The driver's ring for the capture, which it allocates whole.
                ok = positive(&o.bufferKiB);
                if (ok && (*o.bufferKiB < kSmallestBufferKiB || *o.bufferKiB > kLargestBufferKiB))
                    ok = refuse("takes 256 to 1048576 (KiB)");
                break;
            case 'y':
                o.linkType = value;
                break;
            case 'Z':
                o.user = value;
                break;
            case 'F':
                o.filterFile = value;
                break;
            case 'd':
                o.dumpProgram = true;
                break;
            case '#':
                o.packetNumbers = true;
                break;
            case 'e':
                if (optarg != nullptr)
                    o.fields.push_back(value);
                else
                    o.linkHeader = true;
                break;
            case 'E':
                o.fields.push_back(value);
                break;
            case 'q':
                o.quiet = true;
                break;
            case 'n':
                ++o.numeric;
                break;
            case 'N':
                o.shortNames = true;
                break;
            case 'v':
                ++o.verbose;
                break;
            case 'x':
                ++o.hex;
                break;
            case 'X':
                ++o.hexAscii;
                break;
            case 'A':
                o.ascii = true;
                break;
            case 'l':
                o.lineBuffered = true;
                break;
            case 'U':
                o.packetBuffered = true;
                break;
            case 't':
                ++timeCount;
                break;
            case Time: {
                const auto stamp = TimeStampNamed(value);
                if (!stamp)
                    ok = refuse("takes none, epoch, delta, date, since-first or time-of-day");
                else
                    o.timeStamp = *stamp, timeCount = 0;
                break;
            }
            case 'T': {
                const auto format = FormatNamed(value);
                if (!format)
                    ok = refuse("takes json, fields or csv, not \"" + value + "\"");
                else
                    o.format = *format;
                break;
            }
            case 'w':
                o.writeFile = value;
                break;
            case Print:
                o.print = true;
                break;
            case 'C': {
                std::optional<std::uint32_t> millions;
                ok = positive(&millions);
                if (ok)
                    o.rotateBytes = std::uint64_t{*millions} * 1000000u;
                break;
            }
            case 'G':
                ok = positive(&o.rotateSeconds);
                break;
            case 'W':
                ok = positive(&o.fileCount);
                break;
            case 'S':
            case 'f':
                // Sequence numbers are shown as they are on the wire, and
                // addresses as numbers: these ask for what is done anyway.
                break;
            case 'Q':
                if (value != "inout")
                    ok = refuse("can only be \"inout\": the driver takes both directions");
                break;
            case 'I':
                ok = refuse("is not supported: adapters capture in their normal mode");
                break;
            case 'j':
                if (value != "host")
                    ok = refuse("can only be \"host\" (see -J)");
                break;
            case Nano:
                o.nano = true;
                break;
            case Micro:
                o.nano = false;
                break;
            case Precision:
                if (value == "nano")
                    o.nano = true;
                else if (value == "micro")
                    o.nano = false;
                else
                    ok = refuse("takes micro or nano");
                break;
            case Immediate:
                o.immediate = true;
                break;
            case Rows:
                if (value == "classic")
                    o.rows = RowStyle::Classic;
                else if (value == "time")
                    o.rows = RowStyle::Time;
                else
                    ok = refuse("takes time or classic");
                break;
            case Decode:
                if (std::optional<DecodeLevel> level = DecodeLevelNamed(value))
                    o.decode = *level;
                else
                    ok = refuse("takes classic or full, not \"" + value + "\"");
                break;
            case 'h':
                o.help = true;
                break;
            case Details:
                o.details = true;
                break;
            case Stats:
                o.stats = true;
                break;
            case PrintFilter:
                o.printFilter = true;
                break;
            case Version:
                o.version = true;
                break;
            case ListFields:
                o.listFields = true;
                break;
            case Filter:
                o.filter = value;
                break;
            case Expression:
                o.expression = value;
                break;
            case ':':
                *error = "option " + WrittenOption(argv, optind, optopt) + " needs a value";
                ok = false;
                break;
            default:
                *error = "unknown option " + WrittenOption(argv, optind, optopt);
                ok = false;
                break;
            }
            if (!ok)
                return std::nullopt;
        }
        // getopt_long has moved the words behind the options in argv (not in
        // copies, whose strings it points at).
        for (int i = optind; i < argc; ++i)
            words.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    if (timeCount > 0)
        o.timeStamp = TimeStampOfCount(timeCount);
    if (o.help || o.version || o.listFields)
        return o;
    if (o.filterFile) {
        // As the capture tools do: the file's filter wins over trailing words.
        words.clear();
    }
    if (!words.empty()) {
        if (o.filter || o.expression) {
            *error = "give the filter once: with --filter, with --expression or as trailing words";
            return std::nullopt;
        }
        std::string text;
        for (const std::string& w : words) {
            if (!text.empty())
                text += ' ';
            text += w;
        }
        o.filter = text;
    }
    const int filters = (o.filter ? 1 : 0) + (o.expression ? 1 : 0) + (o.filterFile ? 1 : 0);
    if (filters > 1) {
        *error = "give one of --filter, --expression and -F";
        return std::nullopt;
    }
    if ((o.format == OutputFormat::Fields) && o.fields.empty()) {
        *error = "-T fields needs the fields to print: -e NAME for each";
        return std::nullopt;
    }
    if (!o.fields.empty() && o.format != OutputFormat::Fields && o.format != OutputFormat::Csv) {
        *error = "--field goes with -T fields or -T csv";
        return std::nullopt;
    }
    if ((o.rotateBytes || o.rotateSeconds || o.fileCount) &&
        (!o.writeFile || o.WritesToStandardOutput())) {
        *error = "-C, -G and -W need -w with a file's name";
        return std::nullopt;
    }
    if (o.fileCount && !o.rotateBytes && !o.rotateSeconds) {
        *error = "-W goes with -C or -G";
        return std::nullopt;
    }
    if (o.printFilter || o.dumpProgram)
        return o;
    if (o.mode == CliMode::None) {
        *error = "nothing to do: give -i, -r or -D";
        return std::nullopt;
    }
    return o;
}

} // namespace quillet::cli
