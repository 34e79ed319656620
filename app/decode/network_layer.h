#pragma once

// The dispatch on the Ethernet type, shared by the summary row and the
// detail listing.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// `payload` runs from the first byte after the Ethernet header to capture end.
// `length` is the wire length less 14, `capturedLength` the captured length
// less 14. 0x0800 goes to DecodeIPv4, 0x0806 and 0x8035 to DecodeArp; any
// other type fails without output. In Summary mode the IP or ARP counter is
// counted first.
bool DecodeNetworkLayer(const DecodeContext& ctx, std::uint16_t etherType, ByteView payload,
                        std::uint32_t length, std::uint32_t capturedLength);

} // namespace quillet
