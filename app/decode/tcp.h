#pragma once

// TCP detail lines with checksum verification.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// Arguments as for DecodeIcmp (app/decode/icmp.h); fails at once when
// `ipHeader` holds fewer than 20 bytes.
bool DecodeTcp(const DecodeContext& ctx, ByteView tcp, std::uint32_t payloadLength,
               ByteView ipHeader, std::uint16_t fragmentWord);

} // namespace quillet
