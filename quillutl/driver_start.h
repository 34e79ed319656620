#pragma once

// What a program was asked for on its command line that the layers below the
// capture library need when the driver starts. Its main fills it once and hands
// it to ActivateDriver.

#include "platform/devmgr/remote_host.h"

#include <optional>
#include <string>
#include <vector>

namespace quillet {

struct DriverStartConfig {
    // The capture stream read as the adapter kStreamInputAdapter (a FIFO's path;
    // "-": standard input), or empty for none. The stream is the process's own
    // input, so the driver runs in this process.
    std::string streamInput;
    // Capture files replayed as the adapters REPLAY1, REPLAY2 ... in order.
    std::vector<std::string> replayFiles;
    // The replays play flat out instead of at their capture's pace.
    bool replayFlatOut = false;
    // The driver host to activate the driver in; nullopt: the one the device
    // manager has (this process unless a host was set).
    std::optional<devmgr::DriverHostChoice> host;
};

// The configuration the user-facing knobs ask for, from their values as main
// read them (nullptr: not set): `driverHost` QUILLET_DEVHOST, `replayFiles`
// QUILLET_REPLAY_FILES (':'-separated, empty items skipped), `replayFast`
// QUILLET_REPLAY_FAST (on unless "0", "no", "off" or "false").
[[nodiscard]] DriverStartConfig
StartConfigFromKnobs(const char* driverHost, const char* replayFiles, const char* replayFast);

} // namespace quillet
