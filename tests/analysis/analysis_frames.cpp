#include "tests/analysis/analysis_frames.h"

#include "base/bytes.h"

namespace quillet::test {
namespace {

void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, static_cast<std::uint16_t>(v >> 16));
    Put16(b, static_cast<std::uint16_t>(v));
}
void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
void Ipv6Address(Bytes& b, std::uint8_t tag) {
    const Bytes prefix{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Append(b, prefix);
    b.push_back(tag);
}

} // namespace

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes EthernetFrame(std::uint16_t type, const Bytes& payload, std::uint8_t sourceTag,
                    std::uint8_t destinationTag, int vlanTags) {
    Bytes b{0x02, 0, 0, 0, 0, destinationTag, 0x02, 0, 0, 0, 0, sourceTag};
    for (int i = 0; i < vlanTags; ++i) {
        Put16(b, 0x8100);
        Put16(b, static_cast<std::uint16_t>(100 + i));
    }
    Put16(b, type);
    Append(b, payload);
    return b;
}

Bytes Ipv4Packet(std::uint8_t protocol, std::uint8_t source, std::uint8_t destination,
                 const Bytes& payload, std::uint16_t fragment) {
    Bytes b{0x45, 0};
    Put16(b, static_cast<std::uint16_t>(20 + payload.size()));
    Put16(b, 1);
    Put16(b, fragment);
    b.push_back(64);
    b.push_back(protocol);
    Put16(b, 0);
    for (std::uint8_t tag : {source, destination}) {
        Append(b, Bytes{10, 0, 0, tag});
    }
    Append(b, payload);
    return b;
}

Bytes Ipv6Packet(std::uint8_t protocol, std::uint8_t source, std::uint8_t destination,
                 const Bytes& payload,
                 std::initializer_list<std::pair<std::uint8_t, Bytes>> extensions) {
    Bytes rest;
    std::uint8_t first = protocol;
    if (extensions.size() != 0) {
        first = extensions.begin()->first;
        const auto* it = extensions.begin();
        for (; it != extensions.end(); ++it) {
            const auto* next = it + 1;
            Bytes header = it->second;
            header[0] = next == extensions.end() ? protocol : next->first;
            Append(rest, header);
        }
    }
    Append(rest, payload);
    Bytes b{0x60, 0, 0, 0};
    Put16(b, static_cast<std::uint16_t>(rest.size()));
    b.push_back(first);
    b.push_back(64);
    Ipv6Address(b, source);
    Ipv6Address(b, destination);
    Append(b, rest);
    return b;
}

Bytes TcpSegment(std::uint16_t sourcePort, std::uint16_t destinationPort, std::uint32_t sequence,
                 std::uint8_t flags, const Bytes& data) {
    Bytes b;
    Put16(b, sourcePort);
    Put16(b, destinationPort);
    Put32(b, sequence);
    Put32(b, 0);
    b.push_back(0x50);
    b.push_back(flags);
    Put16(b, 65535);
    Put32(b, 0);
    Append(b, data);
    return b;
}

Bytes UdpDatagram(std::uint16_t sourcePort, std::uint16_t destinationPort, const Bytes& data) {
    Bytes b;
    Put16(b, sourcePort);
    Put16(b, destinationPort);
    Put16(b, static_cast<std::uint16_t>(8 + data.size()));
    Put16(b, 0);
    Append(b, data);
    return b;
}

Bytes Tcp4(std::uint8_t a, std::uint16_t pa, std::uint8_t b, std::uint16_t pb,
           std::uint32_t sequence, std::uint8_t flags, std::string_view data) {
    return EthernetFrame(
        0x0800, Ipv4Packet(6, a, b, TcpSegment(pa, pb, sequence, flags, Text(data))), a, b);
}

Bytes Udp4(std::uint8_t a, std::uint16_t pa, std::uint8_t b, std::uint16_t pb,
           std::string_view data) {
    return EthernetFrame(0x0800, Ipv4Packet(17, a, b, UdpDatagram(pa, pb, Text(data))), a, b);
}

Bytes Tcp6(std::uint8_t a, std::uint16_t pa, std::uint8_t b, std::uint16_t pb,
           std::uint32_t sequence, std::uint8_t flags, std::string_view data) {
    return EthernetFrame(
        0x86DD, Ipv6Packet(6, a, b, TcpSegment(pa, pb, sequence, flags, Text(data))), a, b);
}

PacketEntry Entry(const Bytes& frame, std::uint32_t seconds, std::uint32_t micros) {
    CaptureRecordHeader header;
    header.seconds = seconds;
    header.microseconds = micros;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = static_cast<std::uint32_t>(frame.size());
    return PacketEntry::FromParts(header, frame);
}

PacketEntry EntryOf(LinkKind link, const Bytes& frame) {
    CaptureRecordHeader header;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = static_cast<std::uint32_t>(frame.size());
    header.link = link;
    return PacketEntry::FromParts(header, frame);
}

} // namespace quillet::test
