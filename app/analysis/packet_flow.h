#pragma once

// What the analysis of the kept packets needs of one frame: its hardware
// addresses, its IPv4 or IPv6 addresses, and for TCP and UDP the ports, the
// TCP sequence number and flags and the payload. Read over the decoders' one
// walk of a frame's layers (WalkFrameLayers), so every span lies within the
// captured bytes whatever the length fields claim.

#include "app/decode/frame_layers.h"
#include "base/bytes.h"
#include "base/link_kind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quillet::analysis {

enum class TransportKind : std::uint8_t { None, Tcp, Udp };

// An IPv4 address in its first 4 bytes (the rest 0), or an IPv6 address.
using IpAddress = std::array<std::uint8_t, 16>;
using MacAddress = std::array<std::uint8_t, 6>;

struct PacketFlow {
    // Ethernet frames alone have both hardware addresses.
    bool hasMacs = false;
    MacAddress macSource{};
    MacAddress macDestination{};

    // IPv4, IPv6 or None (every other network layer).
    NetworkKind network = NetworkKind::None;
    IpAddress ipSource{};
    IpAddress ipDestination{};

    // TCP with its whole fixed header captured, or UDP with its header.
    TransportKind transport = TransportKind::None;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    // TCP only.
    std::uint32_t sequence = 0;
    std::uint8_t tcpFlags = 0;
    // The transport's payload as far as it was captured.
    std::span<const std::uint8_t> payload;
};

inline constexpr std::uint8_t kTcpFin = 0x01;
inline constexpr std::uint8_t kTcpSyn = 0x02;
inline constexpr std::uint8_t kTcpRst = 0x04;

// nullopt when not even the link header was captured.
[[nodiscard]] std::optional<PacketFlow> ReadPacketFlow(ByteView frame,
                                                       LinkKind link = LinkKind::Ethernet);

} // namespace quillet::analysis
