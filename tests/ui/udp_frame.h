#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet::ui::testing {

// An Ethernet II frame carrying IPv4 and UDP from 192.168.0.1:`sourcePort` to
// 192.168.0.2:53, with `payloadBytes` bytes of payload.
std::vector<std::uint8_t> UdpFrame(std::uint16_t sourcePort, std::size_t payloadBytes = 8);

} // namespace quillet::ui::testing
