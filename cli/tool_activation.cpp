#include "cli/tool_activation.h"

#include "platform/kernel/last_error.h"
#include "quillutl/driver_activation.h"

#include <string>

namespace quillet::cli {

bool ActivateForTool(quillutl::CaptureLibrary& library, bool& loaded, std::FILE* err,
                     const DriverStartConfig& start) {
    SetLastErrorText({});
    RegisterDriver();
    if (ActivateDriver(library, loaded, start)) {
        if (loaded)
            return true;
        // Active, and not reachable from here: another program of this user
        // runs it in its own process (no driver host serves them both).
        std::fprintf(err,
                     "quillet-cli: the capture driver is in use by another program "
                     "(error %u); end it, or let the driver host serve both\n",
                     library.PacketGetLastError());
        ReleaseDriver(library, loaded);
        return false;
    }
    const std::string reason = GetLastErrorText();
    if (!reason.empty())
        std::fprintf(err, "quillet-cli: %s\n", reason.c_str());
    else
        std::fprintf(err, "quillet-cli: the capture driver could not be loaded (error %u)\n",
                     library.PacketGetLastError());
    return false;
}

} // namespace quillet::cli
