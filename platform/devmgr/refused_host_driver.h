#pragma once

// A driver run in this process because the driver host refused this user
// (not a member of its group): everything that needs no privileges works as
// without a host, and an adapter that cannot be opened here for want of them
// (a live one) fails with the host's refusal, which says what would let it
// open.

#include "platform/devmgr/driver_host.h"

#include <memory>
#include <string>

namespace quillet::devmgr {

[[nodiscard]] std::unique_ptr<LoadedDriver> RefusedByHost(std::unique_ptr<LoadedDriver> inner,
                                                          std::string refusal);

} // namespace quillet::devmgr
