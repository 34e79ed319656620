#include "cli/fields/field_walk.h"

namespace quillet::cli::fields {
namespace {

constexpr std::size_t kTcpMinimumHeader = 20;
constexpr std::size_t kUdpHeader = 8;

// The bytes the network header gives the transport, from its own lengths
// (not what was captured); nullopt when they are not captured.
std::optional<std::uint32_t> CarriedLength(const FrameLayers& layers, ByteView frame) {
    const ByteView ip = frame.From(layers.networkOffset);
    const std::uint32_t headers = layers.transportOffset - layers.networkOffset;
    if (layers.network == NetworkKind::IPv4) {
        const auto total = ip.Be16(2);
        if (!total || *total < headers)
            return std::nullopt;
        return *total - headers;
    }
    const auto payload = ip.Be16(4);
    if (!payload || std::uint32_t{*payload} + 40 < headers)
        return std::nullopt;
    return std::uint32_t{*payload} + 40 - headers;
}

void SetTcpFields(Walk& walk, const FrameLayers& layers, ByteView frame, ByteView tcp) {
    walk.protocols.Add("tcp");
    FrameFields& f = walk.fields;
    const auto source = tcp.Be16(0);
    const auto destination = tcp.Be16(2);
    if (!source || !destination)
        return;
    f.SetNumber(FieldId::TcpSrcport, *source);
    f.SetNumber(FieldId::TcpDstport, *destination);
    if (!tcp.Has(0, kTcpMinimumHeader))
        return;
    const std::uint8_t* p = tcp.data();
    const std::uint32_t headerLength = (p[12] >> 4) * 4u;
    f.SetNumber(FieldId::TcpSeqRaw, LoadBe32(p + 4));
    f.SetNumber(FieldId::TcpAckRaw, LoadBe32(p + 8));
    f.SetNumber(FieldId::TcpHdrLen, headerLength);
    f.SetNumber(FieldId::TcpFlags, LoadBe16(p + 12) & 0x0fffu);
    f.SetNumber(FieldId::TcpWindowSizeValue, LoadBe16(p + 14));
    const auto carried = CarriedLength(layers, frame);
    if (carried && headerLength >= kTcpMinimumHeader && *carried >= headerLength)
        f.SetNumber(FieldId::TcpLen, *carried - headerLength);
}

void SetUdpFields(Walk& walk, ByteView udp) {
    walk.protocols.Add("udp");
    if (!udp.Has(0, kUdpHeader))
        return;
    FrameFields& f = walk.fields;
    const std::uint8_t* p = udp.data();
    f.SetNumber(FieldId::UdpSrcport, LoadBe16(p));
    f.SetNumber(FieldId::UdpDstport, LoadBe16(p + 2));
    f.SetNumber(FieldId::UdpLength, LoadBe16(p + 4));
}

void SetTypeAndCode(Walk& walk, ByteView message, std::string_view layer, FieldId type,
                    FieldId code) {
    walk.protocols.Add(layer);
    if (const auto t = message.U8(0))
        walk.fields.SetNumber(type, *t);
    if (const auto c = message.U8(1))
        walk.fields.SetNumber(code, *c);
}

void SetIgmpFields(Walk& walk, ByteView igmp) {
    walk.protocols.Add("igmp");
    if (const auto type = igmp.U8(0))
        walk.fields.SetNumber(FieldId::IgmpType, *type);
    // Versions 1 and 2 (and the version 3 query) carry the group at offset 4.
    if (igmp.Has(4, 4)) {
        char text[16];
        walk.fields.SetText(FieldId::IgmpMaddr, {text, IPv4Text(igmp.data() + 4, text)});
    }
}

} // namespace

void SetTransportFields(Walk& walk, const FrameLayers& layers, ByteView frame) {
    if (!layers.hasTransport || layers.laterFragment)
        return;
    const bool v6 = layers.network == NetworkKind::IPv6;
    ByteView segment = frame.From(layers.transportOffset);
    // Ethernet pads short packets: bytes past the network packet's end are
    // not the transport's.
    if (layers.networkEnd >= layers.transportOffset)
        segment = ByteView(
            segment.data(),
            std::min<std::size_t>(segment.size(), layers.networkEnd - layers.transportOffset));
    switch (layers.transportProtocol) {
    case kIpProtocolTcp:
        SetTcpFields(walk, layers, frame, segment);
        break;
    case kIpProtocolUdp:
        SetUdpFields(walk, segment);
        break;
    case kIpProtocolIcmp:
        if (!v6)
            SetTypeAndCode(walk, segment, "icmp", FieldId::IcmpType, FieldId::IcmpCode);
        return;
    case kIpProtocolIcmpv6:
        if (v6)
            SetTypeAndCode(walk, segment, "icmpv6", FieldId::Icmpv6Type, FieldId::Icmpv6Code);
        return;
    case kIpProtocolIgmp:
        if (!v6)
            SetIgmpFields(walk, segment);
        return;
    default:
        return;
    }
    if (!layers.hasPorts || layers.payloadLength == 0)
        return;
    TransportPayload payload;
    payload.tcp = layers.transportProtocol == kIpProtocolTcp;
    payload.sourcePort = layers.sourcePort;
    payload.destinationPort = layers.destinationPort;
    payload.data = PayloadOf(layers, frame);
    SetApplicationFields(walk, payload);
}

} // namespace quillet::cli::fields
