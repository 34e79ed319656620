#include "app/decode/link_sections.h"

#include "app/decode/address_text.h"
#include "app/decode/ethernet.h"
#include "app/decode/fixed_text.h"

#include <cstring>
#include <string_view>

namespace quillet::decode_detail {
namespace {

std::string_view PacketTypeName(std::uint16_t type) {
    switch (type) {
    case 0:
        return "to us";
    case 1:
        return "broadcast";
    case 2:
        return "multicast";
    case 3:
        return "to another host";
    case 4:
        return "sent by us";
    default:
        return "unknown";
    }
}

// The tags follow one another from the link header's type on: `type` is
// that type, `firstControl` where the first tag's control word is.
void AppendVlanSections(const DecodeContext& ctx, const FrameLayers& layers, ByteView frame,
                        std::uint16_t type, std::uint32_t firstControl) {
    const std::uint8_t* p = frame.data();
    for (std::uint32_t i = 0; i < layers.vlanCount; ++i) {
        const std::uint32_t at = firstControl + 4 * i;
        const std::uint16_t control = LoadBe16(p + at);
        const std::uint16_t next = LoadBe16(p + at + 2);
        ctx.Append(type == kEtherTypeVlan ? "802.1Q VLAN:" : "802.1ad VLAN:");
        ctx.AppendFormat("   ID: %u", control & 0x0fffu);
        ctx.AppendFormat("   Priority: %u", static_cast<unsigned>(control >> 13));
        ctx.AppendFormat("   DEI: %u", (control >> 12) & 1u);
        AppendEtherTypeLine(ctx, "   Type: ", next, DecodeLevel::Full);
        type = next;
    }
    if (!layers.linkComplete)
        ctx.Append("802.1Q VLAN: truncated");
}

std::uint32_t LoopbackFamily(const FrameLayers& layers, const std::uint8_t* p) {
    if (layers.link == LinkKind::OpenBsdLoopback)
        return LoadBe32(p);
    const std::uint32_t family = LoadLe32(p);
    return family > 0xffff ? LoadBe32(p) : family;
}

} // namespace

bool AppendLinkSections(const DecodeContext& ctx, const FrameLayers& layers, ByteView frame) {
    const std::uint8_t* p = frame.data();
    switch (layers.link) {
    case LinkKind::Ethernet:
        if (!frame.Has(0, 14)) {
            ctx.Append("Ether header truncated");
            return false;
        }
        ctx.Append("Ethernet:");
        ctx.AppendJoined("   ", HardwareAddressText(p + 6), " -> ", HardwareAddressText(p));
        AppendEtherTypeLine(ctx, "   Type: ", LoadBe16(p + 12), DecodeLevel::Full);
        AppendVlanSections(ctx, layers, frame, LoadBe16(p + 12), 14);
        return layers.linkComplete;
    case LinkKind::LinuxCooked:
    case LinkKind::LinuxCooked2: {
        const bool two = layers.link == LinkKind::LinuxCooked2;
        if (!frame.Has(0, two ? 20 : 16)) {
            ctx.Append("Linux cooked header truncated");
            return false;
        }
        ctx.Append(two ? "Linux cooked v2:" : "Linux cooked:");
        const std::uint16_t packetType = two ? p[10] : LoadBe16(p);
        const std::string_view typeName = PacketTypeName(packetType);
        ctx.AppendFormat("   Packet type: %.*s (%u)", static_cast<int>(typeName.size()),
                         typeName.data(), packetType);
        ctx.AppendFormat("   Link type: %u", LoadBe16(p + (two ? 8 : 2)));
        if (two)
            ctx.AppendFormat("   Interface: %u", LoadBe32(p + 4));
        if (layers.addressLength > 0)
            ctx.AppendJoined("   Source: ",
                             LinkAddressText(p + layers.sourceAddressOffset, layers.addressLength));
        const std::uint16_t type = LoadBe16(p + (two ? 0 : 14));
        AppendEtherTypeLine(ctx, "   Type: ", type, DecodeLevel::Full);
        AppendVlanSections(ctx, layers, frame, type, two ? 20 : 16);
        return layers.linkComplete;
    }
    case LinkKind::BsdLoopback:
    case LinkKind::OpenBsdLoopback:
        if (!frame.Has(0, 4)) {
            ctx.Append("Loopback header truncated");
            return false;
        }
        ctx.Append("Loopback:");
        ctx.AppendFormat("   Family: %u", LoopbackFamily(layers, p));
        return true;
    case LinkKind::RawIp:
    case LinkKind::RawIPv4:
    case LinkKind::RawIPv6:
        ctx.Append("Raw IP:");
        return layers.linkComplete;
    }
    return false;
}

std::size_t LinkAddressColumnText(const FrameLayers& layers, ByteView frame, char* out) {
    const std::uint8_t* p = frame.data();
    if (layers.link == LinkKind::Ethernet) {
        if (!frame.Has(0, 12))
            return 0;
        FixedText<kLinkAddressTextSize> text;
        text << HardwareAddressText(p + 6) << " > " << HardwareAddressText(p);
        std::memcpy(out, text.View().data(), text.View().size());
        return text.View().size();
    }
    if (layers.addressLength == 0 || !frame.Has(layers.sourceAddressOffset, layers.addressLength))
        return 0;
    const std::string_view source =
        LinkAddressText(p + layers.sourceAddressOffset, layers.addressLength);
    const std::size_t n =
        source.size() < kLinkAddressTextSize ? source.size() : kLinkAddressTextSize;
    std::memcpy(out, source.data(), n);
    return n;
}

std::size_t LinkOnlySummary(const FrameLayers& layers, ByteView frame, char* out) {
    FixedText<kLinkAddressTextSize> text;
    switch (layers.link) {
    case LinkKind::Ethernet:
        break;
    case LinkKind::LinuxCooked:
    case LinkKind::LinuxCooked2:
        text << (layers.linkComplete ? "Linux cooked: type " : "Linux cooked header truncated");
        if (layers.linkComplete)
            text << EtherTypeText(layers.networkType);
        break;
    case LinkKind::BsdLoopback:
    case LinkKind::OpenBsdLoopback:
        if (frame.Has(0, 4))
            text << "Loopback: family " << LoopbackFamily(layers, frame.data());
        else
            text << "Loopback header truncated";
        break;
    case LinkKind::RawIp:
    case LinkKind::RawIPv4:
    case LinkKind::RawIPv6:
        text << "Raw IP";
        break;
    }
    std::memcpy(out, text.View().data(), text.View().size());
    return text.View().size();
}

} // namespace quillet::decode_detail
