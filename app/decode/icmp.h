#pragma once

// ICMP detail lines (the checksum is shown, not verified).

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// `icmp` runs from the ICMP header to capture end, `ipHeader` from the IPv4
// header to capture end; `payloadLength` is the IPv4 total length less the
// header length; `fragmentWord` is IPv4 bytes 6-7 with 0x2000 and 0x4000 cleared.
bool DecodeIcmp(const DecodeContext& ctx, ByteView icmp, std::uint32_t payloadLength,
                ByteView ipHeader, std::uint16_t fragmentWord);

} // namespace quillet
