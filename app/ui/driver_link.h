#pragma once

// The program's way to the capture driver: the process's capture library, the driver
// activation of start-up and its release at exit.

#include "app/ui/quillet_app.h"
#include "quillutl/driver_start.h"

namespace quillet::ui {

// `start` goes to every activation of the driver.
DriverServices MakeDriverServices(DriverStartConfig start = {});

} // namespace quillet::ui
