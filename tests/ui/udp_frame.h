#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet::ui::testing {

// An Ethernet II frame carrying IPv4 and UDP from 192.168.0.1:`source_port` to
// 192.168.0.2:53, with `payload_bytes` bytes of payload.
std::vector<std::uint8_t> UdpFrame(std::uint16_t source_port, std::size_t payload_bytes = 8);

} // namespace quillet::ui::testing
