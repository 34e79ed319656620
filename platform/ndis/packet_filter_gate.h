#pragma once

// The packet filter of a binding (OID_GEN_CURRENT_PACKET_FILTER) applied to a
// received frame's destination address.

#include <array>
#include <cstdint>

namespace quillet::ndis_detail {

// True when a binding with `packetFilter` is indicated a frame whose MAC
// header is `header` (`headerSize` bytes) on an adapter with `address`.
// 0 passes nothing; promiscuous and all-local pass every frame the interface
// hands up; otherwise the destination decides: broadcast, multicast (all
// multicast groups: the adapter keeps no per-group list) or directed to the
// adapter's own address. A header too short to hold a destination passes
// only promiscuous and all-local filters.
[[nodiscard]] bool PacketFilterPasses(std::uint32_t packetFilter,
                                      const std::array<std::uint8_t, 6>& address,
                                      const std::uint8_t* header, std::uint32_t headerSize);

} // namespace quillet::ndis_detail
