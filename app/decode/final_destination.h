#pragma once

// The destination a TCP or UDP checksum is computed for: the last hop of a
// source route when the IPv4 options carry one.

#include "base/bytes.h"

#include <array>
#include <cstdint>

namespace quillet {

using IPv4Address = std::array<std::uint8_t, 4>;

// `header` runs from the first byte of an IPv4 header (at least 20 bytes) to
// capture end. Walks the options: a loose (131) or strict (137) source route
// gives its last 4 bytes; an option cut by capture end or of length 0 gives
// 0.0.0.0; otherwise the destination field (bytes 16-19).
IPv4Address FindFinalDestination(ByteView header);

} // namespace quillet
