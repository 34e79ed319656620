#pragma once

// TCP detail lines with checksum verification.

#include "app/decode/decode_context.h"
#include "app/decode/ipv6_pseudo_header.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// Arguments as for DecodeIcmp (app/decode/icmp.h); fails at once when
// `ipHeader` holds fewer than 20 bytes.
bool DecodeTcp(const DecodeContext& ctx, ByteView tcp, std::uint32_t payloadLength,
               ByteView ipHeader, std::uint16_t fragmentWord);

// The same lines behind an IPv6 header: `segmentLength` is what the IPv6
// payload length leaves for the segment, the checksum is verified over the
// IPv6 pseudo-header.
bool DecodeTcpOverIPv6(const DecodeContext& ctx, ByteView tcp, std::uint32_t segmentLength,
                       const Ipv6PseudoHeader& pseudo);

} // namespace quillet
