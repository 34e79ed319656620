#pragma once

// How much of a frame the decoders read. Classic is the system's own
// decoding, exactly: Ethernet II with IPv4, ARP, ICMP, IGMP, TCP and UDP.
// Full, the default, adds beside it VLAN tags, the other link kinds, IPv6
// with ICMPv6, the application protocols, the Info column and the new
// counters; on the frames the classic level decodes it gives the same
// columns 1 and 2 and the same detail lines up to its own sections.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet {

enum class DecodeLevel : std::uint8_t { Classic, Full };

inline constexpr DecodeLevel kDefaultDecodeLevel = DecodeLevel::Full;

// "classic" or "full" (the command line's and the settings' words).
constexpr std::optional<DecodeLevel> DecodeLevelNamed(std::string_view name) {
    if (name == "classic")
        return DecodeLevel::Classic;
    if (name == "full")
        return DecodeLevel::Full;
    return std::nullopt;
}

} // namespace quillet
