#pragma once

// IPv6: the summary text of the list row and the "IP header(v6): " detail
// section with its extension headers, then the transport's lines.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>
#include <string_view>

namespace quillet {

// `header` runs from the first byte of the IPv6 header to capture end;
// `length` is what the frame has for it on the wire. Summary mode counts
// IPv6 and the transport (TCP, UDP, ICMPv6) and sets the summary column;
// fails (nothing set) when the fixed header is not captured, is not of
// version 6 or is longer than the wire length.
bool DecodeIPv6(const DecodeContext& ctx, ByteView header, std::uint32_t length);

// The name of an IPv6 next header or IP protocol number ("TCP",
// "Hop-by-Hop Options"); "unknown" for the numbers without one.
std::string_view NextHeaderName(std::uint8_t next);

} // namespace quillet
