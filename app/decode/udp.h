#pragma once

// UDP detail lines with checksum verification.

#include "app/decode/decode_context.h"
#include "app/decode/ipv6_pseudo_header.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// Arguments as for DecodeIcmp (app/decode/icmp.h); fails at once when
// `ipHeader` holds fewer than 20 bytes.
bool DecodeUdp(const DecodeContext& ctx, ByteView udp, std::uint32_t payloadLength,
               ByteView ipHeader, std::uint16_t fragmentWord);

// The same lines behind an IPv6 header (see DecodeTcpOverIPv6).
bool DecodeUdpOverIPv6(const DecodeContext& ctx, ByteView udp, std::uint32_t segmentLength,
                       const Ipv6PseudoHeader& pseudo);

} // namespace quillet
