#pragma once

// The link-layer detail sections of the full level: Ethernet with each VLAN
// tag in a section of its own, the Linux cooked headers, loopback and raw IP.

#include "app/decode/decode_context.h"
#include "app/decode/frame_layers.h"
#include "base/bytes.h"

#include <cstddef>

namespace quillet::decode_detail {

// Appends the sections of the link header the walk `layers` found in
// `frame`. False when that header is cut: its section says so, and nothing
// of the network layer can follow.
bool AppendLinkSections(const DecodeContext& ctx, const FrameLayers& layers, ByteView frame);

// The list row's hardware-address text of the frame into `out` (room for
// kLinkAddressTextSize bytes): "src > dst" for Ethernet, the sender's address
// for a cooked header, empty for links without hardware addresses.
inline constexpr std::size_t kLinkAddressTextSize = 64;
std::size_t LinkAddressColumnText(const FrameLayers& layers, ByteView frame, char* out);

// What the summary column says of a frame whose network layer no decoder
// took and that has no hardware addresses to show instead ("Raw IP",
// "Loopback: family 7").
std::size_t LinkOnlySummary(const FrameLayers& layers, ByteView frame, char* out);

} // namespace quillet::decode_detail
