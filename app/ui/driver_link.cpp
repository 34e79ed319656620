#include "app/ui/driver_link.h"

#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

#include <utility>

namespace quillet::ui {

DriverServices MakeDriverServices(DriverStartConfig start) {
    DriverServices services;
    // The process's one library; it lives as long as the process.
    services.library = std::shared_ptr<quillutl::CaptureLibrary>(&quillutl::Library(),
                                                                 [](quillutl::CaptureLibrary*) {});
    services.activate = [library = services.library, start = std::move(start)](bool& loaded) {
        if (!ActivateDriver(*library, loaded, start))
            return false;
        // The system's own suspend and resume reach the driver as they would on
        // a handheld; without a system bus the program runs on without them.
        (void)FollowSystemPower();
        return true;
    };
    services.release = [library = services.library](bool& loaded) {
        StopFollowingSystemPower();
        (void)ReleaseDriver(*library, loaded);
    };
    return services;
}

} // namespace quillet::ui
