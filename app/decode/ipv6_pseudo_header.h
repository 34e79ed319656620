#pragma once

// What the TCP, UDP and ICMPv6 lines need of the IPv6 header in front of
// them: the addresses of the pseudo-header, and whether the segment can be
// verified at all (it cannot when it is one fragment of a larger packet).

#include "base/bytes.h"

#include <cstdint>
#include <optional>

namespace quillet {

struct Ipv6PseudoHeader {
    const std::uint8_t* source = nullptr;      // 16 bytes
    const std::uint8_t* destination = nullptr; // 16 bytes
    bool fragmented = false;                   // a fragment header was met
};

namespace decode_detail {

// The checksum over the pseudo-header (source, destination, the segment's
// length as 32 bits, three zero bytes, `nextHeader`) and the segment's
// `length` bytes; none when the segment is fragmented or not all captured.
std::optional<std::uint16_t> Ipv6SegmentChecksum(const Ipv6PseudoHeader& pseudo, ByteView segment,
                                                 std::uint32_t length, std::uint8_t nextHeader);

} // namespace decode_detail
} // namespace quillet
