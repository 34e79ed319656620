// The packet filter applied to destination addresses.

#include "platform/ndis/ndis_oids.h"
#include "platform/ndis/packet_filter_gate.h"

#include <gtest/gtest.h>

namespace quillet::ndis_detail {
namespace {

TEST(PacketFilterGateTest, DestinationAgainstFilterBits) {
    const std::array<std::uint8_t, 6> self = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::uint8_t toSelf[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::uint8_t toOther[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
    const std::uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t multicast[6] = {0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA};
    struct Case {
        std::uint32_t filter;
        const std::uint8_t* destination;
        std::uint32_t headerSize;
        bool passes;
    };
    const Case cases[] = {
        {0, toSelf, 14, false},
        {0, broadcast, 14, false},
        {NDIS_PACKET_TYPE_DIRECTED, toSelf, 14, true},
        {NDIS_PACKET_TYPE_DIRECTED, toOther, 14, false},
        {NDIS_PACKET_TYPE_DIRECTED, broadcast, 14, false},
        {NDIS_PACKET_TYPE_DIRECTED, multicast, 14, false},
        {NDIS_PACKET_TYPE_BROADCAST, broadcast, 14, true},
        {NDIS_PACKET_TYPE_BROADCAST, multicast, 14, false},
        {NDIS_PACKET_TYPE_MULTICAST, multicast, 14, true},
        {NDIS_PACKET_TYPE_ALL_MULTICAST, multicast, 14, true},
        {NDIS_PACKET_TYPE_MULTICAST, broadcast, 14, false},
        {NDIS_PACKET_TYPE_PROMISCUOUS, toOther, 14, true},
        {NDIS_PACKET_TYPE_ALL_LOCAL, toOther, 14, true},
        {NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_BROADCAST, broadcast, 14, true},
        // A header too short for a destination passes only the open filters.
        {NDIS_PACKET_TYPE_DIRECTED, toSelf, 5, false},
        {NDIS_PACKET_TYPE_ALL_LOCAL, toSelf, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PacketFilterPasses(c.filter, self, c.destination, c.headerSize), c.passes)
            << "filter 0x" << std::hex << c.filter << " destination byte " << int(c.destination[0])
            << " header " << std::dec << c.headerSize;
}

} // namespace
} // namespace quillet::ndis_detail
