#pragma once

// The statistics tree as text: one item per line, two blanks of indent per
// level, the same items, order and texts as the statistics dialog.

#include "app/decode/decode_level.h"
#include "app/decode/packet_statistics.h"

#include <string>
#include <vector>

namespace quillet::cli {

// The full level adds its counters after the system's items, at the root.
std::vector<std::string> StatisticsTreeLines(PacketCounts counts,
                                             DecodeLevel level = DecodeLevel::Classic);

} // namespace quillet::cli
