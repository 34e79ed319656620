#pragma once

// The one's-complement checksum of IP, ICMP, TCP and UDP.

#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// Adds `bytes` as big-endian 16-bit words (a final odd byte is the high byte
// of a word) to `initialSum`, folds the carries back in and returns the
// complement. Over a correct segment, checksum field and pseudo-header sum
// included, the result is 0.
std::uint16_t InternetChecksum(ByteView bytes, std::uint32_t initialSum);

} // namespace quillet
