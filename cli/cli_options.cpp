#include "cli/cli_options.h"

#include <charconv>

namespace quillet::cli {

const char* const kCliUsage =
    "usage: quillet-cli --list-adapters\n"
    "       quillet-cli -i ADAPTER [options]\n"
    "       quillet-cli -r FILE.cap [options]\n"
    "options:\n"
    "  -c N            stop after N packets\n"
    "  -f TEXT         filter in the capture library's syntax\n"
    "  -e EXPR         filter in the expression language of the filter dialog\n"
    "  -s N            bytes kept per packet (snapshot length)\n"
    "  -p              promiscuous mode\n"
    "  -w FILE.cap     write the packets to a capture file\n"
    "  --details       print each packet's detail lines after its row\n"
    "  --stats         print the statistics tree at the end\n"
    "  --print-filter  print the filter text that -e or -f gives (with -d its program), then "
    "exit\n";

namespace {

std::optional<std::uint32_t> Number(const std::string& s) {
    std::uint32_t v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || s.empty())
        return std::nullopt;
    return v;
}

} // namespace

std::uint32_t SnapshotLength(const CliOptions& options) {
    constexpr std::uint32_t kDefault = 1536;
    return options.snapshot && *options.snapshot != 0 ? *options.snapshot : kDefault;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    CliOptions o;
    auto setMode = [&](CliMode m) {
        if (o.mode != CliMode::kNone && o.mode != m) {
            *error = "choose one of --list-adapters, -i and -r";
            return false;
        }
        o.mode = m;
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = "option " + a + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        auto number = [&](std::optional<std::uint32_t>* out) {
            std::string v;
            if (!value(&v))
                return false;
            *out = Number(v);
            if (!*out) {
                *error = "option " + a + " needs a decimal number, not \"" + v + "\"";
                return false;
            }
            return true;
        };
        std::string v;
        if (a == "--list-adapters") {
            if (!setMode(CliMode::kListAdapters))
                return std::nullopt;
        } else if (a == "-i") {
            if (!value(&o.adapter) || !setMode(CliMode::kLive))
                return std::nullopt;
        } else if (a == "-r") {
            if (!value(&o.readFile) || !setMode(CliMode::kRead))
                return std::nullopt;
        } else if (a == "-c") {
            if (!number(&o.count))
                return std::nullopt;
        } else if (a == "-s") {
            if (!number(&o.snapshot))
                return std::nullopt;
        } else if (a == "-f") {
            if (!value(&v))
                return std::nullopt;
            o.filter = v;
        } else if (a == "-e") {
            if (!value(&v))
                return std::nullopt;
            o.expression = v;
        } else if (a == "-w") {
            if (!value(&v))
                return std::nullopt;
            o.writeFile = v;
        } else if (a == "-p") {
            o.promiscuous = true;
        } else if (a == "-d") {
            o.printProgram = true;
        } else if (a == "--details") {
            o.details = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--print-filter") {
            o.printFilter = true;
        } else {
            *error = "unknown option " + a;
            return std::nullopt;
        }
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
        *error = "nothing to do";
        return std::nullopt;
    }
    return o;
}

} // namespace quillet::cli
