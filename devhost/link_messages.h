#pragma once

// Link notices of the kernel's routing netlink (RTM_NEWLINK, RTM_DELLINK)
// as the host follows them: which interface names came and went.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet::devhost {

struct LinkChange {
    bool added = false; // RTM_NEWLINK; false: RTM_DELLINK
    int index = 0;
    std::string name;
};

// Every link message of one netlink datagram, in order; anything malformed
// ends the walk. Never reads outside `datagram`.
[[nodiscard]] std::vector<LinkChange> ParseLinkMessages(std::span<const std::uint8_t> datagram);

} // namespace quillet::devhost
