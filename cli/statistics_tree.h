#pragma once

// The statistics tree as text: one item per line, two blanks of indent per
// level, the same items, order and texts as the statistics dialog.

#include "app/decode/packet_statistics.h"

#include <string>
#include <vector>

namespace quillet::cli {

std::vector<std::string> StatisticsTreeLines(PacketCounts counts);

} // namespace quillet::cli
