#pragma once

// The hexadecimal dump that ends every detail listing: a line holding one
// space, then 8 bytes a line, "0000:00 0A 95 9D 68 16 00 0B ....H...".

#include "app/decode/detail_lines.h"
#include "base/bytes.h"

namespace quillet {

void HexDump(DetailLines& lines, ByteView frame);

} // namespace quillet
