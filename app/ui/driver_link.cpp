#include "app/ui/driver_link.h"

#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

namespace quillet::ui {

DriverServices MakeDriverServices() {
    DriverServices services;
    // The process's one library; it lives as long as the process.
    services.library = std::shared_ptr<quillutl::CaptureLibrary>(&quillutl::Library(),
                                                                 [](quillutl::CaptureLibrary*) {});
    services.activate = [library = services.library](bool& loaded) {
        if (!ActivateDriver(*library, loaded))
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
