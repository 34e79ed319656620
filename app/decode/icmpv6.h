#pragma once

// ICMPv6 detail lines (echo, neighbour and router discovery with their
// options, multicast listener messages, errors with the offending packet's
// header) and the one line of the Info column.

#include "app/decode/decode_context.h"
#include "app/decode/fixed_text.h"
#include "app/decode/ipv6_pseudo_header.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// `icmp` runs from the ICMPv6 header to capture end; `length` is what the
// IPv6 payload length leaves for the message. The checksum is verified over
// the IPv6 pseudo-header when the whole message is captured.
bool DecodeIcmpv6(const DecodeContext& ctx, ByteView icmp, std::uint32_t length,
                  const Ipv6PseudoHeader& pseudo);

// Room for the longest Info line of an ICMPv6 message.
using Icmpv6InfoText = decode_detail::FixedText<96>;

// Writes the Info line of the message ("Echo request id 7 seq 1",
// "Neighbor solicitation for fe80::1") into `text`; nothing when not even
// the type is captured.
void MakeIcmpv6Info(ByteView icmp, Icmpv6InfoText& text);

} // namespace quillet
