// quillet-cli: the capture session, the capture thread and the decoders
// without a window.

#include "app/capture/text_convert.h"
#include "app/decode/host_name_resolver.h"
#include "app/decode/protocol_names.h"
#include "app/filter/advanced_expression.h"
#include "cli/adapter_listing.h"
#include "cli/cli_options.h"
#include "cli/fields/field_table.h"
#include "cli/filter_compile.h"
#include "cli/live_run.h"
#include "cli/offline_run.h"
#include "cli/privilege_drop.h"
#include "platform/kernel/event.h"
#include "platform/kernel/text.h"
#include "quillet/version.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace quillet;
using namespace quillet::cli;

// The FilterText the options give: nullopt without one; a refused
// expression or an unreadable -F file prints why and sets `*refused`.
std::optional<std::string> ResolveFilter(const CliOptions& o, bool* refused) {
    *refused = false;
    if (o.filter)
        return *o.filter;
    if (o.filterFile) {
        std::ifstream in(*o.filterFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quillet-cli: %s: %s\n", o.filterFile->c_str(),
                         std::strerror(errno));
            *refused = true;
            return std::nullopt;
        }
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // As the capture tools read a filter file: its lines are one filter,
        // and "#" starts a comment up to the line's end.
        std::string joined;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            line = line.substr(0, line.find('#'));
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(" \t") != std::string::npos) {
                if (!joined.empty())
                    joined += ' ';
                joined += line;
            }
            start = end + 1;
        }
        return joined;
    }
    if (!o.expression)
        return std::nullopt;
    const filter::AdvancedOutcome outcome =
        filter::CompileAdvancedExpression(FromUtf8(*o.expression), o.decode);
    if (!outcome.Ok()) {
        std::fprintf(stderr, "quillet-cli: %s\n", ToUtf8(outcome.message).c_str());
        *refused = true;
        return std::nullopt;
    }
    return ToAnsi(*outcome.text);
}

// -N: host names without their domain ("mail" for "mail.example.com").
std::optional<std::string> ShortHostName(const std::uint8_t* address) {
    std::optional<std::string> name = ResolveHostName(address);
    if (name)
        name->resize(std::min(name->size(), name->find('.')));
    return name;
}

int PrintFieldList() {
    for (const FieldDescription& d : kFieldDescriptions) {
        const char* kind = d.kind == FieldKind::Text ? "text" : "number";
        std::printf("%.*s\t%s\t%.*s\t%.*s\n", static_cast<int>(d.name.size()), d.name.data(), kind,
                    static_cast<int>(d.columnType.size()), d.columnType.data(),
                    static_cast<int>(d.what.size()), d.what.data());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int PrintFilter(const CliOptions& o, const std::optional<std::string>& filterText) {
    std::string error;
    std::vector<std::string> programLines;
    if (o.dumpProgram) {
        auto program = CompileFilterText(filterText.value_or(""), SnapshotLength(o), &error);
        if (!program) {
            std::fprintf(stderr, "quillet-cli: %s\n", error.c_str());
            return 1;
        }
        programLines = FilterProgramLines(*program);
    }
    if (o.printFilter) {
        if (!filterText) {
            std::fprintf(stderr, "quillet-cli: --print-filter needs a filter\n");
            return 2;
        }
        // Exactly the text, trailing blanks included.
        std::fwrite(filterText->data(), 1, filterText->size(), stdout);
        std::fputc('\n', stdout);
    }
    for (const std::string& line : programLines)
        std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away (| head) makes writes fail with EPIPE, which
    // ends the run quietly, instead of a signal that kills it.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseCliOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "quillet-cli: %s\n%s", error.c_str(), kCliUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(kCliUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options->version) {
        std::printf("quillet-cli %s\n", kVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options->listFields)
        return PrintFieldList();
    if (options->linkType && *options->linkType != "EN10MB") {
        std::fprintf(stderr,
                     "quillet-cli: -y %s: the adapters deliver EN10MB (Ethernet) frames only "
                     "(-L lists them)\n",
                     options->linkType->c_str());
        return 1;
    }
    // Like the application, the tool holds the program's event while it runs:
    // the driver starts only while it exists. Another holder is no obstacle.
    EventHandle instance = Event::Create(true, false, u"_@QUILLETV22@_");
    // The IPv4 detail lines name the carried protocol from this table, which
    // the application too fills once at start-up.
    BuildProtocolNames();
    if (options->numeric > 0)
        SetHostNameResolver([](const std::uint8_t*) -> std::optional<std::string> { return {}; });
    else if (options->shortNames)
        SetHostNameResolver(ShortHostName);

    bool refused = false;
    const std::optional<std::string> filterText = ResolveFilter(*options, &refused);
    if (refused)
        return 1;
    if (options->printFilter || options->dumpProgram)
        return PrintFilter(*options, filterText);

    std::function<bool()> afterOpen;
    if (options->user) {
        afterOpen = [&] {
            std::string why;
            if (DropToUser(*options->user, &why))
                return true;
            std::fprintf(stderr, "quillet-cli: %s\n", why.c_str());
            return false;
        };
    }
    // The user's knobs: which driver host, which capture files to replay.
    const DriverStartConfig start =
        StartConfigFromKnobs(std::getenv("QUILLET_DEVHOST"), std::getenv("QUILLET_REPLAY_FILES"),
                             std::getenv("QUILLET_REPLAY_FAST"));
    switch (options->mode) {
    case CliMode::Read:
        return RunOffline(*options, filterText, stdout, stderr, afterOpen);
    case CliMode::ListAdapters:
        return ListAdapters(options->classicAdapterList, start, stdout, stderr);
    case CliMode::ListLinkTypes:
        return ListLinkTypes(options->adapter, options->listTimeStampTypes, stdout);
    case CliMode::Live:
        return RunLive(*options, filterText, start, stdout, stderr, afterOpen);
    case CliMode::None:
        break;
    }
    return 2;
}
