#pragma once

// The one's-complement sum of IP, ICMP, TCP and UDP headers, for the benches'
// frame generators: sums that can be carried on (pseudo-headers first), then
// folded and complemented into the field's value.

#include "base/bytes.h"

#include <cstddef>
#include <cstdint>

namespace quillet::bench {

// Adds `n` bytes at `p` as big-endian 16-bit words (a final odd byte is the
// high byte of a word) to `sum`.
inline std::uint32_t OnesComplementSum(const std::uint8_t* p, std::size_t n,
                                       std::uint32_t sum = 0) {
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += LoadBe16(p + i);
    if (n % 2 != 0)
        sum += static_cast<std::uint32_t>(p[n - 1]) << 8;
    return sum;
}

// The carries folded back in, complemented: the checksum field's value.
inline std::uint16_t FoldChecksum(std::uint32_t sum) {
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

} // namespace quillet::bench
