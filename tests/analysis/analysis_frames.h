#pragma once

// Frames for the analysis tests, built byte by byte: Ethernet II (optionally
// VLAN-tagged) carrying IPv4 or IPv6 with TCP or UDP. Checksums are left 0:
// nothing in the analysis reads them.

#include "app/capture/packet_entry.h"
#include "base/link_kind.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quillet::test {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text);

Bytes EthernetFrame(std::uint16_t type, const Bytes& payload, std::uint8_t sourceTag = 1,
                    std::uint8_t destinationTag = 2, int vlanTags = 0);
// 10.0.0.<source> to 10.0.0.<destination>.
Bytes Ipv4Packet(std::uint8_t protocol, std::uint8_t source, std::uint8_t destination,
                 const Bytes& payload, std::uint16_t fragment = 0);
// 2001:db8::<source> to 2001:db8::<destination>; `extensions` are (next header,
// whole header bytes) pairs put between the fixed header and the payload.
Bytes Ipv6Packet(std::uint8_t protocol, std::uint8_t source, std::uint8_t destination,
                 const Bytes& payload,
                 std::initializer_list<std::pair<std::uint8_t, Bytes>> extensions = {});
Bytes TcpSegment(std::uint16_t sourcePort, std::uint16_t destinationPort, std::uint32_t sequence,
                 std::uint8_t flags, const Bytes& data);
Bytes UdpDatagram(std::uint16_t sourcePort, std::uint16_t destinationPort, const Bytes& data);

// Host `a` port `pa` to host `b` port `pb` over IPv4 (host tags double as MAC tags).
Bytes Tcp4(std::uint8_t a, std::uint16_t pa, std::uint8_t b, std::uint16_t pb,
           std::uint32_t sequence, std::uint8_t flags, std::string_view data);
Bytes Udp4(std::uint8_t a, std::uint16_t pa, std::uint8_t b, std::uint16_t pb,
           std::string_view data);
Bytes Tcp6(std::uint8_t a, std::uint16_t pa, std::uint8_t b, std::uint16_t pb,
           std::uint32_t sequence, std::uint8_t flags, std::string_view data);

// A stored entry: record header (time `seconds`, captured = wire = frame size).
PacketEntry Entry(const Bytes& frame, std::uint32_t seconds = 0, std::uint32_t micros = 0);
// The same for a frame of another link kind.
PacketEntry EntryOf(LinkKind link, const Bytes& frame);

} // namespace quillet::test
