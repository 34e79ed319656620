// quillet-cli's command line: arbitrary arguments, cut at zero bytes. A line is
// either refused with a message or gives options that hold together.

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
    if (!options) {
        Check(!error.empty());
        return 0;
    }
    Check(!(options->filter && options->expression));
    if (options->printFilter) {
        Check(options->filter || options->expression);
        return 0;
    }
    Check(!options->printProgram);
    Check(options->mode != CliMode::kNone);
    return 0;
}
