#include "quillutl/driver_start.h"

#include <string_view>

namespace quillet {

namespace {

bool FlagOn(const char* value) {
    if (value == nullptr || *value == '\0')
        return false;
    const std::string_view v(value);
    return !(v == "0" || v == "no" || v == "off" || v == "false");
}

std::vector<std::string> SplitFileList(std::string_view rest) {
    std::vector<std::string> files;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!item.empty())
            files.emplace_back(item);
    }
    return files;
}

} // namespace

DriverStartConfig StartConfigFromKnobs(const char* driverHost, const char* replayFiles,
                                       const char* replayFast) {
    DriverStartConfig start;
    start.host.emplace();
    if (driverHost != nullptr)
        start.host->asked = driverHost;
    if (replayFiles != nullptr) {
        start.host->replayFiles = *replayFiles != '\0';
        start.replayFiles = SplitFileList(replayFiles);
    }
    start.replayFlatOut = FlagOn(replayFast);
    return start;
}

} // namespace quillet
