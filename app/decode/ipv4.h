#pragma once

// IPv4: the summary text of the list row and the detail lines, IP in IP included.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// `header` runs from the first byte of the IPv4 header to capture end;
// `length` is what the frame (or the outer packet) has for it on the wire.
bool DecodeIPv4(const DecodeContext& ctx, ByteView header, std::uint32_t length);

} // namespace quillet
