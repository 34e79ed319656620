// quillet-cli's command line: arbitrary arguments, cut at zero bytes, through
// getopt_long. A line is either refused with a message or gives options that
// hold together, and parsing the same line twice gives the same result.

#include "cli/cli_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::cli;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    std::string error;
    const std::optional<CliOptions> options = ParseCliOptions(args, &error);
    std::string again;
    const std::optional<CliOptions> second = ParseCliOptions(args, &again);
    Check(options.has_value() == second.has_value() && error == again);
    if (options)
        Check(options->filter == second->filter && options->count == second->count &&
              options->mode == second->mode && options->readFile == second->readFile);
    if (!options) {
        Check(!error.empty());
        return 0;
    }
    if (options->help || options->version || options->listFields)
        return 0; // the rest of the line is not looked at
    Check(!(options->filter && options->expression));
    Check(!options->count || *options->count != 0);
    Check(!options->snapshot || (*options->snapshot > 0 && *options->snapshot <= kMaximumSnapshot));
    Check(options->format != OutputFormat::Fields || !options->fields.empty());
    if (options->printFilter || options->dumpProgram)
        return 0;
    Check(options->mode != CliMode::None);
    return 0;
}
