#pragma once

// The identity of a TCP or UDP conversation: the transport and its two ends
// (address and port), with the end that sent the first packet seen as the
// client. A frame belongs to the conversation in one of two directions.

#include "app/analysis/packet_flow.h"

#include <cstdint>
#include <optional>

namespace quillet::analysis {

enum class StreamSide : std::uint8_t { Client, Server };

struct StreamEnd {
    IpAddress address{};
    std::uint16_t port = 0;

    friend bool operator==(const StreamEnd&, const StreamEnd&) = default;
};

struct StreamKey {
    TransportKind transport = TransportKind::None;
    NetworkKind network = NetworkKind::None;
    StreamEnd client;
    StreamEnd server;

    friend bool operator==(const StreamKey&, const StreamKey&) = default;
};

// The conversation of a TCP or UDP frame over IPv4 or IPv6, its source as the
// client; nullopt for any other frame.
[[nodiscard]] std::optional<StreamKey> StreamKeyOf(const PacketFlow& layers);

// The direction of `layers` in `key`'s conversation; nullopt when the frame is
// not part of it.
[[nodiscard]] std::optional<StreamSide> SideIn(const StreamKey& key, const PacketFlow& layers);

} // namespace quillet::analysis
