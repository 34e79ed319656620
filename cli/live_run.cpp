#include "cli/live_run.h"

namespace quillet::cli {

int ListAdapters(std::FILE*, std::FILE* err) {
    std::fprintf(err, "quillet-cli: the capture library is not part of this build\n");
    return 1;
}

int RunLive(const CliOptions&, const std::optional<std::string>&, std::FILE*, std::FILE* err) {
    std::fprintf(err, "quillet-cli: the capture library is not part of this build\n");
    return 1;
}

} // namespace quillet::cli
