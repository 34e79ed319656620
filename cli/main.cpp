// quillet-cli: the capture session, the capture thread and the decoders
// without a window.

#include "app/capture/text_convert.h"
#include "app/decode/protocol_names.h"
#include "app/filter/advanced_expression.h"
#include "cli/cli_options.h"
#include "cli/filter_compile.h"
#include "cli/live_run.h"
#include "cli/offline_run.h"
#include "platform/kernel/event.h"
#include "platform/kernel/text.h"
#include "quillet/version.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace quillet;
using namespace quillet::cli;

// The FilterText that -f or -e gives: nullopt without either; with -e, a
// refused expression prints its message and sets `*refused`.
std::optional<std::string> ResolveFilter(const CliOptions& o, bool* refused) {
    *refused = false;
    if (o.filter)
        return *o.filter;
    if (!o.expression)
        return std::nullopt;
    const filter::AdvancedOutcome outcome =
        filter::CompileAdvancedExpression(FromUtf8(*o.expression));
    if (!outcome.ok()) {
        std::fprintf(stderr, "quillet-cli: %s\n", ToUtf8(outcome.message).c_str());
        *refused = true;
        return std::nullopt;
    }
    return ToAnsi(*outcome.text);
}

} // namespace

int main(int argc, char** argv) {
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
    // Like the application, the tool holds the program's event while it runs:
    // the driver starts only while it exists. Another holder is no obstacle.
    EventHandle instance = Event::Create(true, false, u"_@QUILLETV22@_");
    // The IPv4 detail lines name the carried protocol from this table, which
    // the application too fills once at start-up.
    BuildProtocolNames();

    bool refused = false;
    const std::optional<std::string> filterText = ResolveFilter(*options, &refused);
    if (refused)
        return 2;

    if (options->printFilter) {
        std::vector<std::string> programLines;
        if (options->printProgram) {
            auto program = CompileFilterText(*filterText, SnapshotLength(*options), &error);
            if (!program) {
                std::fprintf(stderr, "quillet-cli: %s\n", error.c_str());
                return 2;
            }
            programLines = FilterProgramLines(*program);
        }
        // Exactly the text, trailing blanks included.
        std::fwrite(filterText->data(), 1, filterText->size(), stdout);
        std::fputc('\n', stdout);
        for (const std::string& line : programLines)
            std::printf("%s\n", line.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    if (options->mode == CliMode::kRead)
        return RunOffline(*options, filterText, stdout, stderr);

    if (options->mode == CliMode::kListAdapters)
        return ListAdapters(stdout, stderr);
    return RunLive(*options, filterText, stdout, stderr);
}
