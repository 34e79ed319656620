#include "app/ui/driver_link.h"

#include "app/capture/driver_activation.h"
#include "quillutl/quillutl.h"

namespace quillet::ui {

DriverServices MakeDriverServices() {
    DriverServices services;
    // The process's one library; it lives as long as the process.
    services.library = std::shared_ptr<quillutl::CaptureLibrary>(&quillutl::Library(),
                                                                 [](quillutl::CaptureLibrary*) {});
    services.activate = [library = services.library](bool& loaded) {
        return ActivateDriver(*library, loaded);
    };
    services.release = [library = services.library](bool& loaded) {
        (void)ReleaseDriver(*library, loaded);
    };
    return services;
}

} // namespace quillet::ui
