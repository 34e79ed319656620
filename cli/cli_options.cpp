#include "cli/cli_options.h"

#include <charconv>
#include <getopt.h>
#include <mutex>

namespace quillet::cli {

const char* const kCliUsage =
    "usage: quillet-cli -D | --list-adapters\n"
    "       quillet-cli -i ADAPTER [options] [filter words]\n"
    "       quillet-cli -i - | -i FIFO [options] [filter words]\n"
    "       quillet-cli -r FILE [options] [filter words]\n"
    "options:\n"
    "  -D, --list-adapters      list the adapters, one a line, then exit\n"
    "  -i, --interface=NAME     capture on this adapter; \"-\" or a FIFO's path:\n"
    "                           the capture stream arriving there (pcap, pcapng)\n"
    "  -r, --read=FILE          read a capture file, pcap or pcapng\n"
    "                           (\"-\": standard input)\n"
    "  -c, --count=N            stop after N packets\n"
    "  -f, --filter=TEXT        filter in the capture library's syntax\n"
    "                           (the same as trailing filter words)\n"
    "  -e, --expression=EXPR    filter in the filter dialog's expression language\n"
    "  -s, --snapshot-length=N  bytes kept per packet\n"
    "  -p, --promiscuous        promiscuous mode\n"
    "  -w, --write=FILE         write the packets to a capture file\n"
    "                           (\"-\": standard output, and then no rows)\n"
    "  -n                       accepted; names are looked up only where the\n"
    "                           decoders do\n"
    "      --details            print each packet's detail lines after its row\n"
    "      --stats              print the statistics tree at the end\n"
    "      --decode=LEVEL       full (the default): also VLAN tags, cooked and raw\n"
    "                           links, IPv6, ICMPv6 and the application protocols,\n"
    "                           with a fourth field, Info; classic: the system's\n"
    "                           own decoding, exactly\n"
    "      --print-filter       print the filter text of -e or -f, then exit\n"
    "  -d                       with --print-filter: print its program too\n"
    "  -h, --help               print this text, then exit\n"
    "      --version            print the version, then exit\n";

namespace {

enum LongOnly : int {
    kDetails = 0x100,
    kStats,
    kDecode,
    kPrintFilter,
    kVersion,
};

constexpr option kLongOptions[] = {
    {"list-adapters", no_argument, nullptr, 'D'},
    {"interface", required_argument, nullptr, 'i'},
    {"read", required_argument, nullptr, 'r'},
    {"count", required_argument, nullptr, 'c'},
    {"filter", required_argument, nullptr, 'f'},
    {"expression", required_argument, nullptr, 'e'},
    {"snapshot-length", required_argument, nullptr, 's'},
    {"promiscuous", no_argument, nullptr, 'p'},
    {"write", required_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, 'h'},
    {"details", no_argument, nullptr, kDetails},
    {"stats", no_argument, nullptr, kStats},
    {"decode", required_argument, nullptr, kDecode},
    {"print-filter", no_argument, nullptr, kPrintFilter},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes a missing value ':' instead of '?'.
constexpr char kShortOptions[] = ":Di:r:c:f:e:s:pw:nhd";

std::optional<std::uint32_t> Number(const std::string& s) {
    std::uint32_t v = 0;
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

} // namespace

std::uint32_t SnapshotLength(const CliOptions& options) {
    constexpr std::uint32_t kDefault = 1536;
    return options.snapshot && *options.snapshot != 0 ? *options.snapshot : kDefault;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    CliOptions o;
    std::vector<std::string> words;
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

        opterr = 0;
        optind = 0; // 0, not 1: glibc starts afresh, permutation state included
        auto setMode = [&](CliMode m) {
            if (o.mode != CliMode::kNone && o.mode != m) {
                *error = "choose one of -D (--list-adapters), -i and -r";
                return false;
            }
            o.mode = m;
            return true;
        };
        for (;;) {
            int longIndex = -1;
            const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &longIndex);
            if (c == -1)
                break;
            const std::string value = optarg != nullptr ? optarg : "";
            auto number = [&](std::optional<std::uint32_t>* out) {
                *out = Number(value);
                if (!*out)
                    *error = "option " + OptionName(c, longIndex) +
                             " needs a decimal number, not \"" + value + "\"";
                return out->has_value();
            };
            bool ok = true;
            switch (c) {
            case 'D':
                ok = setMode(CliMode::kListAdapters);
                break;
            case 'i':
                o.adapter = value;
                ok = setMode(CliMode::kLive);
                break;
            case 'r':
                o.readFile = value;
                ok = setMode(CliMode::kRead);
                break;
            case 'c':
                ok = number(&o.count);
                break;
            case 's':
                ok = number(&o.snapshot);
                break;
            case 'f':
                o.filter = value;
                break;
            case 'e':
                o.expression = value;
                break;
            case 'w':
                o.writeFile = value;
                break;
            case 'p':
                o.promiscuous = true;
                break;
            case 'n':
                break;
            case 'd':
                o.printProgram = true;
                break;
            case 'h':
                o.help = true;
                break;
            case kDetails:
                o.details = true;
                break;
            case kStats:
                o.stats = true;
                break;
            case kDecode:
                if (std::optional<DecodeLevel> level = DecodeLevelNamed(value)) {
                    o.decode = *level;
                } else {
                    *error = "--decode takes classic or full, not \"" + value + "\"";
                    ok = false;
                }
                break;
            case kPrintFilter:
                o.printFilter = true;
                break;
            case kVersion:
                o.version = true;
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
    if (o.help || o.version)
        return o;
    if (!words.empty()) {
        if (o.filter || o.expression) {
            *error = "give the filter once: with -f, with -e or as trailing words";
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
    if (o.filter && o.expression) {
        *error = "give either -f or -e, not both";
        return std::nullopt;
    }
    if (o.printFilter) {
        if (!o.filter && !o.expression) {
            *error = "--print-filter needs -f or -e";
            return std::nullopt;
        }
        return o;
    }
    if (o.printProgram) {
        *error = "-d goes with --print-filter";
        return std::nullopt;
    }
    if (o.mode == CliMode::kNone) {
        *error = "nothing to do: give -i, -r or -D";
        return std::nullopt;
    }
    return o;
}

} // namespace quillet::cli
