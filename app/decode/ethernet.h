#pragma once

// Ethernet II: the link-layer lines of a detail listing.

#include "app/decode/decode_context.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

inline constexpr std::uint32_t kEthernetHeaderLength = 14;
inline constexpr std::uint16_t kEtherTypeIPv4 = 0x0800;
inline constexpr std::uint16_t kEtherTypeArp = 0x0806;
inline constexpr std::uint16_t kEtherTypeReverseArp = 0x8035;

// Appends the Ethernet lines, the network layer's lines and the hex dump of
// `frame` (its captured bytes; frame.size() is the captured length) to
// ctx.lines; sets ctx.frame to `frame` and the mode to Detail.
void DecodeEthernet(DecodeContext& ctx, ByteView frame, std::uint32_t wireLength);

} // namespace quillet
