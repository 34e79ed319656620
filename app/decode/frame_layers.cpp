#include "app/decode/frame_layers.h"

#include <algorithm>

namespace quillet {
namespace {

constexpr std::uint32_t kEthernetHeader = 14;
constexpr std::uint32_t kCookedHeader = 16;
constexpr std::uint32_t kCooked2Header = 20;
constexpr std::uint32_t kLoopbackHeader = 4;
constexpr std::uint32_t kVlanTag = 4;
constexpr std::uint32_t kIPv6Header = 40;

constexpr std::uint16_t kEtherTypeIPv4 = 0x0800;
constexpr std::uint16_t kEtherTypeArp = 0x0806;
constexpr std::uint16_t kEtherTypeReverseArp = 0x8035;

// The Ethernet type of a loopback header's address family: 2 is IPv4
// everywhere, IPv6 is 24, 28 or 30 depending on the system that wrote it
// (10 on Linux).
std::uint16_t LoopbackType(std::uint32_t family) {
    switch (family) {
    case 2:
        return kEtherTypeIPv4;
    case 10:
    case 24:
    case 28:
    case 30:
        return kEtherTypeIPv6;
    default:
        return 0;
    }
}

// The link header: addresses, the network type and where the network (or
// the first VLAN tag) starts. False when it is not all captured.
bool WalkLink(ByteView frame, FrameLayers& l) {
    const std::uint8_t* p = frame.data();
    switch (l.link) {
    case LinkKind::Ethernet:
        if (!frame.Has(0, kEthernetHeader))
            return false;
        l.addressLength = 6;
        l.hasDestinationAddress = true;
        l.destinationAddressOffset = 0;
        l.sourceAddressOffset = 6;
        l.networkType = LoadBe16(p + 12);
        l.networkOffset = kEthernetHeader;
        return true;
    case LinkKind::LinuxCooked:
        if (!frame.Has(0, kCookedHeader))
            return false;
        l.addressLength = static_cast<std::uint8_t>(std::min<std::uint16_t>(LoadBe16(p + 4), 8));
        l.sourceAddressOffset = 6;
        l.networkType = LoadBe16(p + 14);
        l.networkOffset = kCookedHeader;
        return true;
    case LinkKind::LinuxCooked2:
        if (!frame.Has(0, kCooked2Header))
            return false;
        l.addressLength = std::min<std::uint8_t>(p[11], 8);
        l.sourceAddressOffset = 12;
        l.networkType = LoadBe16(p);
        l.networkOffset = kCooked2Header;
        return true;
    case LinkKind::RawIp:
        if (!frame.Has(0, 1))
            return false;
        l.networkType = (p[0] >> 4) == 6 ? kEtherTypeIPv6 : kEtherTypeIPv4;
        return true;
    case LinkKind::RawIPv4:
        l.networkType = kEtherTypeIPv4;
        return true;
    case LinkKind::RawIPv6:
        l.networkType = kEtherTypeIPv6;
        return true;
    case LinkKind::BsdLoopback: {
        if (!frame.Has(0, kLoopbackHeader))
            return false;
        // The writer's own byte order: a family is small, so a value above
        // 16 bits was written the other way round.
        std::uint32_t family = LoadLe32(p);
        if (family > 0xffff)
            family = LoadBe32(p);
        l.networkType = LoopbackType(family);
        l.networkOffset = kLoopbackHeader;
        return true;
    }
    case LinkKind::OpenBsdLoopback:
        if (!frame.Has(0, kLoopbackHeader))
            return false;
        l.networkType = LoopbackType(LoadBe32(p));
        l.networkOffset = kLoopbackHeader;
        return true;
    }
    return false;
}

// VLAN tags at any depth: each is a tag protocol identifier already read as
// the type, then the tag control word and the next type.
bool WalkVlanTags(ByteView frame, FrameLayers& l) {
    while (IsVlanTagType(l.networkType)) {
        // The type that named the tag sits in the 2 bytes before the tag's
        // control word.
        const std::uint32_t tag = l.networkOffset;
        if (!frame.Has(tag, kVlanTag))
            return false;
        const std::uint16_t control = LoadBe16(frame.data() + tag);
        if (l.vlanCount < kFrameVlanTagsKept) {
            VlanTag& v = l.vlans[l.vlanCount];
            v.offset = tag - 2;
            v.tagType = l.networkType;
            v.priority = static_cast<std::uint8_t>(control >> 13);
            v.dropEligible = (control & 0x1000) != 0;
            v.id = control & 0x0fff;
        }
        ++l.vlanCount;
        l.networkType = LoadBe16(frame.data() + tag + 2);
        l.networkOffset = tag + kVlanTag;
    }
    return true;
}

// True for the IPv6 extension headers walked over to the transport.
bool IsExtensionHeader(std::uint8_t next) {
    return next == 0 || next == 43 || next == 44 || next == 51 || next == 60;
}

void WalkIPv6(ByteView frame, FrameLayers& l) {
    const std::uint32_t n = l.networkOffset;
    if (!frame.Has(n, kIPv6Header) || (frame.data()[n] >> 4) != 6)
        return;
    const std::uint8_t* h = frame.data() + n;
    const std::uint32_t payloadLength = LoadBe16(h + 4);
    l.network = NetworkKind::IPv6;
    // A payload length of 0 (a jumbogram, or a sender that leaves it to the
    // link) runs to the captured end.
    const std::size_t end = payloadLength == 0 ? frame.size() : n + kIPv6Header + payloadLength;
    l.networkEnd = static_cast<std::uint32_t>(std::min(end, frame.size()));

    std::uint8_t next = h[6];
    std::uint32_t at = n + kIPv6Header;
    while (IsExtensionHeader(next)) {
        if (!frame.Has(at, 8) || at + 8 > l.networkEnd) {
            // The chain goes on beyond the captured bytes: no transport.
            l.transportProtocol = next;
            l.transportOffset = at;
            return;
        }
        const std::uint8_t* e = frame.data() + at;
        std::uint32_t length = (static_cast<std::uint32_t>(e[1]) + 1) * 8;
        if (next == 44) {
            length = 8;
            if ((LoadBe16(e + 2) >> 3) != 0)
                l.laterFragment = true;
        } else if (next == 51) {
            length = (static_cast<std::uint32_t>(e[1]) + 2) * 4;
        }
        ++l.extensionCount;
        next = e[0];
        at += length;
        if (l.laterFragment)
            break;
    }
    l.transportProtocol = next;
    l.transportOffset = at;
    WalkTransportLayers(frame, l);
}

} // namespace

FrameLayers WalkFrameLayers(LinkKind link, ByteView frame) {
    FrameLayers l;
    l.link = link;
    if (!WalkLink(frame, l))
        return l;
    if (!WalkVlanTags(frame, l))
        return l;
    l.linkComplete = true;
    switch (l.networkType) {
    case kEtherTypeIPv4:
        WalkIPv4Layers(frame, l.networkOffset, l);
        break;
    case kEtherTypeIPv6:
        WalkIPv6(frame, l);
        break;
    case kEtherTypeArp:
    case kEtherTypeReverseArp:
        if (frame.Has(l.networkOffset, 1))
            l.network = NetworkKind::Arp;
        break;
    default:
        if (l.networkType != 0 && frame.Has(l.networkOffset, 1))
            l.network = NetworkKind::Other;
        break;
    }
    return l;
}

} // namespace quillet
