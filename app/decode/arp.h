#pragma once

// ARP and reverse ARP: the summary text and the detail lines.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// `packet` runs from the first byte of the ARP header to capture end.
bool DecodeArp(const DecodeContext& ctx, ByteView packet, std::uint32_t length,
               std::uint32_t capturedLength);

// The operation name: 1, 3, 8 "request"; 2, 4, 9 "response"; otherwise "".
std::string_view ArpOperationName(std::uint16_t operation);

} // namespace quillet
