#pragma once

// The program's way to the capture driver: the process's capture library, the driver
// activation of start-up and its release at exit.

#include "app/ui/quillet_app.h"

namespace quillet::ui {

DriverServices MakeDriverServices();

} // namespace quillet::ui
