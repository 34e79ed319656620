#include "platform/ndis/packet_filter_gate.h"

#include "platform/ndis/ndis_oids.h"

#include <algorithm>

namespace quillet::ndis_detail {

bool PacketFilterPasses(std::uint32_t packetFilter, const std::array<std::uint8_t, 6>& address,
                        const std::uint8_t* header, std::uint32_t headerSize) {
    if (packetFilter == 0)
        return false;
    if (packetFilter & (NDIS_PACKET_TYPE_PROMISCUOUS | NDIS_PACKET_TYPE_ALL_LOCAL))
        return true;
    if (header == nullptr || headerSize < 6)
        return false;
    const bool broadcast =
        std::all_of(header, header + 6, [](std::uint8_t b) { return b == 0xFF; });
    if (broadcast)
        return (packetFilter & NDIS_PACKET_TYPE_BROADCAST) != 0;
    if (header[0] & 0x01)
        return (packetFilter & (NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_ALL_MULTICAST)) != 0;
    return (packetFilter & NDIS_PACKET_TYPE_DIRECTED) != 0 &&
           std::equal(address.begin(), address.end(), header);
}

} // namespace quillet::ndis_detail
