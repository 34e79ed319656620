#pragma once

// What a program was asked for on its command line that the layers below the
// capture library need when the driver starts. Its main fills it once and hands
// it to ActivateDriver.

#include "platform/devmgr/remote_host.h"

#include <optional>
#include <string>

namespace quillet {

struct DriverStartConfig {
    // The capture stream read as the adapter kStreamInputAdapter (a FIFO's path;
    // "-": standard input), or empty for none. The stream is the process's own
    // input, so the driver runs in this process.
    std::string streamInput;
    // The driver host to activate the driver in; nullopt: the one the device
    // manager has (this process unless a host was set).
    std::optional<devmgr::DriverHostChoice> host;
};

} // namespace quillet
