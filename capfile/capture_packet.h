#pragma once

// One packet as a capture file holds it.

#include "base/link_kind.h"

#include <cstdint>
#include <span>

namespace quillet::capfile {

// Frames claiming more captured bytes than this are taken as damage, not data
// (the longest snapshot any capture tool writes).
inline constexpr std::uint32_t kMaximumCapturedLength = 262144;

struct Packet {
    std::uint64_t seconds = 0;     // since 1970-01-01 00:00:00 UTC
    std::uint32_t nanoseconds = 0; // within the second, 0 to 999,999,999
    // The frame's length on the wire, never below bytes.size(): a file that
    // claims less holds at least the bytes it holds, so the larger wins.
    std::uint32_t wireLength = 0;
    std::uint32_t interfaceIndex = 0;   // pcapng interface of the section; 0 in classic files
    LinkKind link = LinkKind::Ethernet; // of the file (classic) or of the interface (pcapng)
    // The captured bytes; valid until the next call on the reader.
    std::span<const std::uint8_t> bytes;

    [[nodiscard]] std::uint32_t Microseconds() const { return nanoseconds / 1000; }
    [[nodiscard]] std::uint32_t CapturedLength() const {
        return static_cast<std::uint32_t>(bytes.size());
    }
};

} // namespace quillet::capfile
