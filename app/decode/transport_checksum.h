#pragma once

// The pseudo-header sums behind the TCP and UDP checksum lines.

#include "base/bytes.h"

#include <cstdint>
#include <optional>

namespace quillet::decode_detail {

// The IPv4 pseudo-header sum: source, final destination, protocol and
// payload length as 16-bit words. `ipHeader` runs to capture end.
std::uint32_t IPv4PseudoHeaderSum(ByteView ipHeader, std::uint8_t protocol,
                                  std::uint32_t payloadLength);

// The checksum of a segment behind a network header whose version nibble
// says 6, over the 40-byte version-6 pseudo-header and the segment; none when
// the header's payload-length field is 0, the fragment word is not, or the
// header or the segment is not all captured.
std::optional<std::uint16_t> Version6Checksum(ByteView networkHeader, ByteView segment,
                                              std::uint8_t nextHeader, std::uint32_t payloadLength,
                                              std::uint16_t fragmentWord);

inline std::uint8_t NetworkVersion(ByteView networkHeader) {
    return static_cast<std::uint8_t>(networkHeader.data()[0] >> 4);
}

} // namespace quillet::decode_detail
