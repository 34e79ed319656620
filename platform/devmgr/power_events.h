#pragma once

// Suspend and resume of the system as the drivers see them: every active
// device gets PowerDown before a suspend and PowerUp after the resume.

#include "base/result.h"

namespace quillet::devmgr {

// Runs PowerDown on every active device.
void NotifySuspend();
// Runs PowerUp on every active device.
void NotifyResume();

// Follows the system's own suspend and resume (logind's PrepareForSleep signal
// on the system bus) and calls the two above. Error 50 where this build has no
// bus support, 1167 when the system bus cannot be reached.
Result<void> StartSystemPowerWatch();
void StopSystemPowerWatch();

} // namespace quillet::devmgr
