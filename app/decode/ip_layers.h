#pragma once

// The network and transport part of a frame's walk (app/decode/frame_layers.h):
// an IPv4 header, and the TCP, UDP or ICMP header after an IPv4 or IPv6
// header. Inline, so that a caller that read the link header itself (the full
// level's row of a frame the classic decoders summarise) walks the IPv4
// packet in registers, at the cost of a few loads.
//
// Every offset counts from the frame's first captured byte, and every span
// lies within the captured bytes.

#include "base/bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quillet {

inline constexpr std::uint8_t kIpProtocolIcmp = 1;
inline constexpr std::uint8_t kIpProtocolIgmp = 2;
inline constexpr std::uint8_t kIpProtocolTcp = 6;
inline constexpr std::uint8_t kIpProtocolUdp = 17;
inline constexpr std::uint8_t kIpProtocolIcmpv6 = 58;

inline constexpr std::uint32_t kIPv4MinHeaderLength = 20;

enum class NetworkKind : std::uint8_t {
    None,  // no network header captured or named
    IPv4,  // type 0x0800 and a header of version 4
    IPv6,  // type 0x86dd and a header of version 6
    Arp,   // 0x0806 or 0x8035
    Other, // another type (networkOffset still says where it starts)
};

// The network and transport part of a walk: what an IP header and the TCP,
// UDP or ICMP header after it give.
struct IpLayers {
    NetworkKind network = NetworkKind::None;
    // One past the network packet's last captured byte: the end its own
    // length field gives, no further than the captured bytes.
    std::uint32_t networkEnd = 0;

    // IPv4 protocol or the IPv6 next header after the extension headers.
    std::uint8_t transportProtocol = 0;
    // A fragment other than the first: nothing of the transport is there.
    bool laterFragment = false;
    // Extension headers walked (IPv6) or options (IPv4 header beyond 20).
    std::uint8_t extensionCount = 0;
    bool hasTransport = false; // transportOffset is a captured byte
    std::uint32_t transportOffset = 0;
    bool hasPorts = false; // TCP or UDP with both port fields captured
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    // TCP or UDP data (or what follows an ICMP header), within the
    // captured bytes and the lengths the headers give.
    std::uint32_t payloadOffset = 0;
    std::uint32_t payloadLength = 0;
};

// The payload the walk found, as a view of `frame`.
inline ByteView PayloadOf(const IpLayers& layers, ByteView frame) {
    if (!frame.Has(layers.payloadOffset, layers.payloadLength))
        return {};
    return ByteView(frame.data() + layers.payloadOffset, layers.payloadLength);
}

// The transport header at l.transportOffset, of protocol
// l.transportProtocol, within l.networkEnd: sets hasTransport, the ports and
// the payload. The network walks keep l.networkEnd within the captured
// bytes, so a field before it is a captured one.
[[gnu::always_inline]] inline void WalkTransportLayers(ByteView frame, IpLayers& l) {
    const std::uint32_t t = l.transportOffset;
    if (l.laterFragment || t >= l.networkEnd)
        return;
    l.hasTransport = true;
    const std::uint8_t* p = frame.data();
    switch (l.transportProtocol) {
    case kIpProtocolTcp: {
        if (t + 4 > l.networkEnd)
            return;
        l.hasPorts = true;
        l.sourcePort = LoadBe16(p + t);
        l.destinationPort = LoadBe16(p + t + 2);
        // A data offset is at least 20 bytes: a header whose byte 12 lies
        // past the network end leaves no payload either way.
        if (t + 13 > l.networkEnd)
            return;
        const std::uint32_t dataOffset = static_cast<std::uint32_t>(p[t + 12] >> 4) * 4;
        if (dataOffset < 20 || t + dataOffset > l.networkEnd)
            return;
        l.payloadOffset = t + dataOffset;
        l.payloadLength = l.networkEnd - l.payloadOffset;
        return;
    }
    case kIpProtocolUdp: {
        if (t + 8 > l.networkEnd)
            return;
        l.hasPorts = true;
        l.sourcePort = LoadBe16(p + t);
        l.destinationPort = LoadBe16(p + t + 2);
        const std::uint32_t udpLength = LoadBe16(p + t + 4);
        if (udpLength < 8)
            return;
        l.payloadOffset = t + 8;
        l.payloadLength = std::min(t + udpLength, l.networkEnd) - l.payloadOffset;
        return;
    }
    case kIpProtocolIcmp:
    case kIpProtocolIcmpv6:
        if (t + 8 <= l.networkEnd) {
            l.payloadOffset = t + 8;
            l.payloadLength = l.networkEnd - l.payloadOffset;
        }
        return;
    default:
        return;
    }
}

// The IPv4 header at frame offset `n` and its transport. Leaves `l` as it
// is when no IPv4 header of a sound length is captured there.
[[gnu::always_inline]] inline void WalkIPv4Layers(ByteView frame, std::uint32_t n, IpLayers& l) {
    if (!frame.Has(n, kIPv4MinHeaderLength) || (frame.data()[n] >> 4) != 4)
        return;
    const std::uint8_t* h = frame.data() + n;
    const std::uint32_t headerLength = (h[0] & 0x0fu) * 4;
    const std::uint32_t totalLength = LoadBe16(h + 2);
    if (headerLength < kIPv4MinHeaderLength || totalLength < headerLength)
        return;
    l.network = NetworkKind::IPv4;
    l.networkEnd = static_cast<std::uint32_t>(std::min<std::size_t>(n + totalLength, frame.size()));
    l.transportProtocol = h[9];
    l.extensionCount = headerLength > kIPv4MinHeaderLength ? 1 : 0;
    l.laterFragment = (LoadBe16(h + 6) & 0x1fff) != 0;
    l.transportOffset = n + headerLength;
    WalkTransportLayers(frame, l);
}

// The same into a new IpLayers.
[[gnu::always_inline]] inline IpLayers WalkIPv4Layers(ByteView frame, std::uint32_t networkOffset) {
    IpLayers l;
    WalkIPv4Layers(frame, networkOffset, l);
    return l;
}

} // namespace quillet
