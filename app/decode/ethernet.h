#pragma once

// Ethernet II: the link-layer lines of a detail listing.

#include "app/decode/decode_context.h"
#include "app/decode/decode_level.h"
#include "base/bytes.h"

#include <cstdint>
#include <string_view>

namespace quillet {

inline constexpr std::uint32_t kEthernetHeaderLength = 14;
inline constexpr std::uint16_t kEtherTypeIPv4 = 0x0800;
inline constexpr std::uint16_t kEtherTypeArp = 0x0806;
inline constexpr std::uint16_t kEtherTypeReverseArp = 0x8035;

// Appends the Ethernet lines, the network layer's lines and the hex dump of
// `frame` (its captured bytes; frame.size() is the captured length) to
// ctx.lines; sets ctx.frame to `frame` and the mode to Detail.
void DecodeEthernet(DecodeContext& ctx, ByteView frame, std::uint32_t wireLength);

// The Ethernet section alone: "Ethernet:", the addresses and the type line.
// `frame` holds at least the 14 header bytes.
void AppendEthernetLines(const DecodeContext& ctx, ByteView frame);

// `prefix`, the type's name and its four digits: "   Type: IP (0x0800)". The
// full level also names IPv6 and the VLAN tag types.
void AppendEtherTypeLine(const DecodeContext& ctx, std::string_view prefix, std::uint16_t type,
                         DecodeLevel level);

} // namespace quillet
