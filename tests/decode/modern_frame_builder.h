#pragma once

// Hand-made frames of the full decoding level: VLAN tags, Linux cooked
// headers, loopback and raw links, IPv6 with extension headers and ICMPv6,
// with checksums computed here over the IPv6 pseudo-header.

#include "tests/decode/frame_builder.h"

#include <array>
#include <cstdint>

namespace quillet::test {

using Ip6 = std::array<std::uint8_t, 16>;

// Parses a text such as "2001:db8::1" (test input only: well-formed texts).
Ip6 Ip6Of(const char* text);

// A tag (type 0x8100 or 0x88a8) put in front of `inner`, which starts with
// the next Ethernet type: Tag(0x8100, 100, ...) of {0x08, 0x00, ...}.
Bytes VlanTagged(Mac destination, Mac source,
                 std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> tags,
                 std::uint16_t type, const Bytes& payload);

struct Ipv6Fields {
    Ip6 source = Ip6Of("2001:db8::1");
    Ip6 destination = Ip6Of("2001:db8::2");
    std::uint8_t nextHeader = 6;
    std::uint8_t hopLimit = 64;
    std::uint8_t trafficClass = 0;
    std::uint32_t flowLabel = 0;
    int payloadLength = -1; // -1: the payload's size
    Bytes extensions;       // already chained; nextHeader names the first

    Ipv6Fields& Next(std::uint8_t v) { return nextHeader = v, *this; }
    Ipv6Fields& Source(const char* v) { return source = Ip6Of(v), *this; }
    Ipv6Fields& Destination(const char* v) { return destination = Ip6Of(v), *this; }
    Ipv6Fields& Extensions(Bytes v) { return extensions = std::move(v), *this; }
    Ipv6Fields& PayloadLength(int v) { return payloadLength = v, *this; }
};
// The 40-byte header, the extensions, then `payload`.
Bytes Ipv6(const Ipv6Fields& f, const Bytes& payload);

// An extension header of `next` with `body` (padded to a multiple of 8 less
// the first two bytes).
Bytes Extension(std::uint8_t next, const Bytes& body);
Bytes FragmentHeader(std::uint8_t next, std::uint16_t offset, bool more, std::uint32_t id);

// Writes the checksum of a TCP (offset 16), UDP (6) or ICMPv6 (2) segment.
void SetChecksum6(Bytes& segment, const Ip6& source, const Ip6& destination,
                  std::uint8_t nextHeader);

// TCP, UDP or ICMPv6 over IPv6 with a correct checksum.
Bytes Ipv6Packet(const Ipv6Fields& f, Bytes segment);

Bytes Cooked(std::uint16_t packetType, const Bytes& address, std::uint16_t protocol,
             const Bytes& payload);
Bytes Cooked2(std::uint16_t protocol, std::uint32_t interfaceIndex, std::uint8_t packetType,
              const Bytes& address, const Bytes& payload);
// A loopback header with `family` little-endian (as Linux writes it) or big-endian.
Bytes Loopback(std::uint32_t family, bool bigEndian, const Bytes& payload);

} // namespace quillet::test
