#pragma once

// Every field of one frame: the frame's own (number, time, lengths, link
// type), then each layer's from the link layer down, then the row's texts.

#include "cli/fields/frame_fields.h"
#include "cli/shown_packet.h"

namespace quillet::cli {

void CollectFrameFields(const ShownPacket& packet, FrameFields& fields);

} // namespace quillet::cli
