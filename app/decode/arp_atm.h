#pragma once

// ARP over ATM (hardware type 19), whose header carries type-and-length
// octets for each address instead of HLN and PLN.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

namespace quillet {

inline constexpr std::uint16_t kArpHardwareAtm = 19;

// Checks the ATM ARP fixed part and the addresses it announces; appends
// "ATMARP Header: truncated" and fails when they are not all captured,
// otherwise appends nothing and succeeds. Detail mode only.
bool DecodeArpAtm(const DecodeContext& ctx, ByteView packet);

} // namespace quillet
