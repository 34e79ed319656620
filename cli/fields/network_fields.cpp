#include "app/decode/ipv6_text.h"
#include "cli/fields/field_walk.h"

namespace quillet::cli::fields {
namespace {

constexpr std::size_t kIPv4MinimumHeader = 20;
constexpr std::size_t kIPv6Header = 40;

void SetIPv4Address(FrameFields& f, FieldId id, const std::uint8_t* address) {
    char text[16];
    f.SetText(id, {text, IPv4Text(address, text)});
}

void SetIPv4Fields(Walk& walk, ByteView ip) {
    FrameFields& f = walk.fields;
    walk.protocols.Add("ip");
    const auto first = ip.U8(0);
    if (!first)
        return;
    f.SetNumber(FieldId::IpVersion, *first >> 4);
    f.SetNumber(FieldId::IpHdrLen, (*first & 0x0fu) * 4u);
    if (!ip.Has(0, kIPv4MinimumHeader))
        return;
    const std::uint8_t* p = ip.data();
    const std::uint16_t fragment = LoadBe16(p + 6);
    f.SetNumber(FieldId::IpDsfield, p[1]);
    f.SetNumber(FieldId::IpLen, LoadBe16(p + 2));
    f.SetNumber(FieldId::IpId, LoadBe16(p + 4));
    f.SetNumber(FieldId::IpFlagsDf, (fragment >> 14) & 1u);
    f.SetNumber(FieldId::IpFlagsMf, (fragment >> 13) & 1u);
    f.SetNumber(FieldId::IpFragOffset, fragment & 0x1fffu);
    f.SetNumber(FieldId::IpTtl, p[8]);
    f.SetNumber(FieldId::IpProto, p[9]);
    f.SetNumber(FieldId::IpChecksum, LoadBe16(p + 10));
    SetIPv4Address(f, FieldId::IpSrc, p + 12);
    SetIPv4Address(f, FieldId::IpDst, p + 16);
}

void SetIPv6Fields(Walk& walk, ByteView ip) {
    FrameFields& f = walk.fields;
    walk.protocols.Add("ipv6");
    if (!ip.Has(0, kIPv6Header))
        return;
    const std::uint8_t* p = ip.data();
    f.SetNumber(FieldId::IpVersion, 6);
    f.SetNumber(FieldId::Ip6Plen, LoadBe16(p + 4));
    f.SetNumber(FieldId::Ip6Nxt, p[6]);
    f.SetNumber(FieldId::Ip6Hlim, p[7]);
    f.SetText(FieldId::Ip6Src, IPv6Text(p + 8).View());
    f.SetText(FieldId::Ip6Dst, IPv6Text(p + 24).View());
}

// ARP for IPv4 over Ethernet (hardware type 1, protocol 0x0800, lengths 6 and 4).
void SetArpFields(Walk& walk, ByteView arp) {
    walk.protocols.Add("arp");
    const auto opcode = arp.Be16(6);
    if (!opcode)
        return;
    FrameFields& f = walk.fields;
    f.SetNumber(FieldId::ArpOpcode, *opcode);
    if (arp.Be16(0) != 1 || arp.Be16(2) != 0x0800 || arp.U8(4) != 6 || arp.U8(5) != 4 ||
        !arp.Has(8, 20))
        return;
    const std::uint8_t* p = arp.data() + 8;
    char text[18];
    f.SetText(FieldId::ArpSrcHwMac, {text, HardwareAddressText(p, text)});
    SetIPv4Address(f, FieldId::ArpSrcProtoIpv4, p + 6);
    f.SetText(FieldId::ArpDstHwMac, {text, HardwareAddressText(p + 10, text)});
    SetIPv4Address(f, FieldId::ArpDstProtoIpv4, p + 16);
}

} // namespace

void SetNetworkFields(Walk& walk, const FrameLayers& layers, ByteView frame) {
    const ByteView network = frame.From(layers.networkOffset);
    switch (layers.network) {
    case NetworkKind::IPv4:
        SetIPv4Fields(walk, network);
        break;
    case NetworkKind::IPv6:
        SetIPv6Fields(walk, network);
        break;
    case NetworkKind::Arp:
        SetArpFields(walk, network);
        break;
    case NetworkKind::None:
    case NetworkKind::Other:
        break;
    }
}

} // namespace quillet::cli::fields
