#pragma once

// Live adapters: a host interface captured and sent on through libpcap.

#include "platform/ndis/miniport.h"

#include <memory>
#include <string>

namespace quillet::ndis_detail {

[[nodiscard]] std::unique_ptr<Miniport> MakeLiveMiniport(std::string interfaceName,
                                                         std::string displayName);

} // namespace quillet::ndis_detail
