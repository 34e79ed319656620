#include "app/decode/arp_atm.h"

namespace quillet {
namespace {

// Fixed part: hardware type, protocol type, source ATM number type/length,
// source ATM subaddress type/length, operation, source protocol address
// length, target ATM number and subaddress type/lengths, target protocol
// address length.
constexpr std::size_t kAtmFixedPart = 12;
// A type/length octet holds the length in its low six bits.
constexpr std::uint8_t kAtmLengthMask = 0x3f;

} // namespace

bool DecodeArpAtm(const DecodeContext& ctx, ByteView packet) {
    if (!packet.Has(0, kAtmFixedPart)) {
        ctx.Append("ATMARP Header: truncated");
        return false;
    }
    const std::uint8_t* p = packet.data();
    std::size_t addresses = static_cast<std::size_t>(p[4] & kAtmLengthMask) +
                            (p[5] & kAtmLengthMask) + p[8] + (p[9] & kAtmLengthMask) +
                            (p[10] & kAtmLengthMask) + p[11];
    if (!packet.Has(kAtmFixedPart, addresses)) {
        ctx.Append("ATMARP Header: truncated");
        return false;
    }
    return true;
}

} // namespace quillet
