#pragma once

// Registering the capture driver with the device manager and activating it
// through the capture library, once at start-up, and unloading it at exit.
//
// The driver-loaded flag belongs to the application object; these functions
// set and clear it through the reference they are given.

#include "base/result.h"
#include "quillutl/capture_library.h"
#include "quillutl/driver_names.h"
#include "quillutl/driver_start.h"

namespace quillet {

// Writes HKEY_LOCAL_MACHINE\"Drivers\BuiltIn\QLT": "Dll" = "quilldrv.dll",
// "Prefix" = "QLT", "Index" = 0, each only when the key holds no value of its
// type with its data already (whatever that value's name).
void RegisterDriver();

// Registers and loads the driver, or attaches to the one active already.
// False on failure; the caller then reads the library's last error (2404: the
// driver is active but its active key could not be used). `start` reaches the
// layers the driver starts (a stream input becomes its adapter when the NDIS
// layer starts, which a driver already active has done).
bool ActivateDriver(quillutl::CaptureLibrary& library, bool& driverLoaded,
                    const DriverStartConfig& start = {});

// Unloads the driver if this run loaded or attached it. Always true.
bool ReleaseDriver(quillutl::CaptureLibrary& library, bool& driverLoaded);

// The system's own suspend and resume reach the active driver as they would on
// a handheld (PowerDown before a suspend, PowerUp after the resume). Error 50
// where this build has no system bus support, 1167 when the bus cannot be
// reached; the program then runs on without them.
Result<void> FollowSystemPower();
void StopFollowingSystemPower();

} // namespace quillet
