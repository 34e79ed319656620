#pragma once

// What kind of link header a captured frame starts with. A capture record
// keeps its frame's kind (bytes 18-19 of the record header), so that every
// layer from the file reader and the adapters up to the decoders knows how to
// read the frame; Ethernet is 0, which is what the records of Ethernet
// adapters always carried.

#include <cstdint>
#include <optional>

namespace quillet {

enum class LinkKind : std::uint16_t {
    Ethernet = 0,        // Ethernet II, with or without VLAN tags
    LinuxCooked = 1,     // the Linux "cooked" header, version 1 (16 bytes)
    LinuxCooked2 = 2,    // the Linux "cooked" header, version 2 (20 bytes)
    RawIp = 3,           // an IPv4 or IPv6 header first (the version nibble tells)
    RawIPv4 = 4,         // an IPv4 header first
    RawIPv6 = 5,         // an IPv6 header first
    BsdLoopback = 6,     // a 4-byte address family in the writer's byte order
    OpenBsdLoopback = 7, // a 4-byte address family, big-endian
};

inline constexpr std::uint16_t kLinkKindCount = 8;

// The kind of a capture file's link type number; nullopt for the types no
// decoder reads.
constexpr std::optional<LinkKind> LinkKindOfFileLinkType(std::uint32_t linkType) {
    switch (linkType) {
    case 1:
        return LinkKind::Ethernet;
    case 113:
        return LinkKind::LinuxCooked;
    case 276:
        return LinkKind::LinuxCooked2;
    case 12:
    case 14:
    case 101:
        return LinkKind::RawIp;
    case 228:
        return LinkKind::RawIPv4;
    case 229:
        return LinkKind::RawIPv6;
    case 0:
        return LinkKind::BsdLoopback;
    case 108:
        return LinkKind::OpenBsdLoopback;
    default:
        return std::nullopt;
    }
}

// The capture-file link type number a writer gives frames of `kind`.
constexpr std::uint32_t FileLinkTypeOf(LinkKind kind) {
    switch (kind) {
    case LinkKind::Ethernet:
        return 1;
    case LinkKind::LinuxCooked:
        return 113;
    case LinkKind::LinuxCooked2:
        return 276;
    case LinkKind::RawIp:
        return 101;
    case LinkKind::RawIPv4:
        return 228;
    case LinkKind::RawIPv6:
        return 229;
    case LinkKind::BsdLoopback:
        return 0;
    case LinkKind::OpenBsdLoopback:
        return 108;
    }
    return 1;
}

// The kind kept in a record header's link field; an unknown code (a record
// from a writer that left the field as padding) reads as Ethernet.
constexpr LinkKind LinkKindOfCode(std::uint16_t code) {
    return code < kLinkKindCount ? static_cast<LinkKind>(code) : LinkKind::Ethernet;
}

} // namespace quillet
