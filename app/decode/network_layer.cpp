#include "app/decode/network_layer.h"

#include "app/decode/arp.h"
#include "app/decode/ethernet.h"
#include "app/decode/ipv4.h"

namespace quillet {

bool DecodeNetworkLayer(const DecodeContext& ctx, std::uint16_t etherType, ByteView payload,
                        std::uint32_t length, std::uint32_t capturedLength) {
    switch (etherType) {
    case kEtherTypeIPv4:
        ctx.Count(TrafficCounter::IP);
        return DecodeIPv4(ctx, payload, length);
    case kEtherTypeArp:
    case kEtherTypeReverseArp:
        ctx.Count(TrafficCounter::ARP);
        return DecodeArp(ctx, payload, length, capturedLength);
    default:
        return false;
    }
}

} // namespace quillet
