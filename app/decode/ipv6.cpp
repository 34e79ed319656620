#include "app/decode/ipv6.h"

#include "app/decode/fixed_text.h"
#include "app/decode/frame_layers.h"
#include "app/decode/icmpv6.h"
#include "app/decode/ipv6_pseudo_header.h"
#include "app/decode/ipv6_text.h"
#include "app/decode/tcp.h"
#include "app/decode/udp.h"

namespace quillet {
namespace {

constexpr std::uint32_t kFixedHeader = 40;
constexpr std::uint8_t kHopByHop = 0;
constexpr std::uint8_t kRouting = 43;
constexpr std::uint8_t kFragment = 44;
constexpr std::uint8_t kAuthentication = 51;
constexpr std::uint8_t kDestinationOptions = 60;

bool SummarizeIPv6(const DecodeContext& ctx, ByteView header, std::uint32_t length) {
    if (!header.Has(0, kFixedHeader) || (header.data()[0] >> 4) != 6)
        return false;
    const std::uint8_t* h = header.data();
    if (length < kFixedHeader + LoadBe16(h + 4))
        return false;
    ctx.Count(TrafficCounter::IPv6);
    // The same walk as the frame's, over the IPv6 bytes alone.
    const FrameLayers l = WalkFrameLayers(LinkKind::RawIPv6, header);
    // A later fragment carries no transport header: the row stays as it is,
    // as for IPv4.
    if (l.laterFragment)
        return true;

    std::string_view label = "IPv6";
    bool ports = false;
    switch (l.transportProtocol) {
    case kIpProtocolTcp:
        label = "TCP";
        ports = true;
        ctx.Count(TrafficCounter::TCP);
        break;
    case kIpProtocolUdp:
        label = "UDP";
        ports = true;
        ctx.Count(TrafficCounter::UDP);
        break;
    case kIpProtocolIcmpv6:
        label = "ICMPv6";
        ctx.Count(TrafficCounter::ICMPv6);
        break;
    default:
        break;
    }
    const IPv6Text source(h + 8);
    const IPv6Text destination(h + 24);
    decode_detail::FixedText<160> text;
    text << label << ": " << source.View();
    if (ports && l.hasPorts) {
        text << "(" << std::uint32_t{l.sourcePort} << ") > " << destination.View() << "("
             << std::uint32_t{l.destinationPort} << ")";
    } else {
        text << " > " << destination.View();
    }
    ctx.SetColumn(kSummaryColumn, text.View());
    return true;
}

void AppendNextHeader(const DecodeContext& ctx, const char* what, std::uint8_t next) {
    const std::string_view name = NextHeaderName(next);
    ctx.AppendFormat("   %s: %.*s (%u)", what, static_cast<int>(name.size()), name.data(), next);
}

// One extension header's line; false (with its line) when it is cut.
bool AppendExtension(const DecodeContext& ctx, std::uint8_t type, ByteView e, std::uint32_t& length,
                     std::uint8_t& next, bool& laterFragment, bool& fragmented) {
    if (!e.Has(0, 8)) {
        ctx.Append("   Extension header truncated");
        return false;
    }
    const std::uint8_t* p = e.data();
    next = p[0];
    length = (static_cast<std::uint32_t>(p[1]) + 1) * 8;
    const std::string_view nextName = NextHeaderName(next);
    const int nameLength = static_cast<int>(nextName.size());
    switch (type) {
    case kHopByHop:
        ctx.AppendFormat("   Hop-by-Hop Options: %u bytes, next %.*s (%u)", length, nameLength,
                         nextName.data(), next);
        break;
    case kDestinationOptions:
        ctx.AppendFormat("   Destination Options: %u bytes, next %.*s (%u)", length, nameLength,
                         nextName.data(), next);
        break;
    case kRouting:
        ctx.AppendFormat("   Routing: type %u, segments left %u, %u bytes, next %.*s (%u)", p[2],
                         p[3], length, nameLength, nextName.data(), next);
        break;
    case kFragment: {
        length = 8;
        const std::uint16_t word = LoadBe16(p + 2);
        fragmented = true;
        laterFragment = (word >> 3) != 0;
        ctx.AppendFormat("   Fragment: offset %u, %s, id 0x%08x, next %.*s (%u)", (word >> 3) * 8u,
                         (word & 1) != 0 ? "more fragments" : "last fragment", LoadBe32(p + 4),
                         nameLength, nextName.data(), next);
        break;
    }
    case kAuthentication:
        length = (static_cast<std::uint32_t>(p[1]) + 2) * 4;
        ctx.AppendFormat("   Authentication Header: %u bytes, SPI 0x%08x, next %.*s (%u)", length,
                         LoadBe32(p + 4), nameLength, nextName.data(), next);
        break;
    default:
        break;
    }
    if (!e.Has(0, length)) {
        ctx.Append("   Extension header truncated");
        return false;
    }
    return true;
}

bool IsExtension(std::uint8_t next) {
    return next == kHopByHop || next == kRouting || next == kFragment || next == kAuthentication ||
           next == kDestinationOptions;
}

bool DetailIPv6(const DecodeContext& ctx, ByteView header, std::uint32_t length) {
    if (!header.Has(0, kFixedHeader)) {
        ctx.Append("IPv6 Header : truncated");
        return false;
    }
    if (length < kFixedHeader) {
        ctx.AppendFormat("IP header(v6): truncated-ip6 %u", length);
        return false;
    }
    const std::uint8_t* h = header.data();
    const std::uint32_t first = LoadBe32(h);
    const std::uint32_t payloadLength = LoadBe16(h + 4);
    if (length < kFixedHeader + payloadLength)
        ctx.AppendFormat("IP header(v6): truncated-ip6 - %u bytes missing! ",
                         kFixedHeader + payloadLength - length);
    ctx.Append("IP header(v6): ");
    ctx.AppendJoined("   ", IPv6Text(h + 8).View(), " > ", IPv6Text(h + 24).View());
    ctx.AppendFormat("   Version: %u", first >> 28);
    ctx.AppendFormat("   Traffic Class: 0x%02x", (first >> 20) & 0xffu);
    ctx.AppendFormat("   Flow Label: 0x%05x", first & 0xfffffu);
    ctx.AppendFormat("   Payload Length: %u", payloadLength);
    AppendNextHeader(ctx, "Next Header", h[6]);
    ctx.AppendFormat("   Hop Limit: %u", h[7]);

    // The extension headers, each within the payload the header claims (a
    // payload length of 0 leaves the captured bytes as the bound).
    const std::uint32_t end = payloadLength == 0 ? static_cast<std::uint32_t>(header.size())
                                                 : kFixedHeader + payloadLength;
    std::uint8_t next = h[6];
    std::uint32_t at = kFixedHeader;
    bool laterFragment = false;
    bool fragmented = false;
    while (IsExtension(next)) {
        std::uint32_t extensionLength = 0;
        std::uint8_t following = 0;
        if (!AppendExtension(ctx, next, header.From(at), extensionLength, following, laterFragment,
                             fragmented))
            return false;
        next = following;
        at += extensionLength;
        if (laterFragment)
            return true;
    }
    if (at > end) {
        ctx.AppendFormat("IP header(v6): bad-len %u", payloadLength);
        return false;
    }

    Ipv6PseudoHeader pseudo;
    pseudo.source = h + 8;
    pseudo.destination = h + 24;
    pseudo.fragmented = fragmented;
    const std::uint32_t segmentLength = end - at;
    const ByteView transport = header.From(at);
    switch (next) {
    case kIpProtocolTcp:
        return DecodeTcpOverIPv6(ctx, transport, segmentLength, pseudo);
    case kIpProtocolUdp:
        return DecodeUdpOverIPv6(ctx, transport, segmentLength, pseudo);
    case kIpProtocolIcmpv6:
        return DecodeIcmpv6(ctx, transport, segmentLength, pseudo);
    default:
        return true;
    }
}

} // namespace

std::string_view NextHeaderName(std::uint8_t next) {
    switch (next) {
    case 0:
        return "Hop-by-Hop Options";
    case 1:
        return "ICMP";
    case 2:
        return "IGMP";
    case 4:
        return "IPv4";
    case 6:
        return "TCP";
    case 17:
        return "UDP";
    case 41:
        return "IPv6";
    case 43:
        return "Routing";
    case 44:
        return "Fragment";
    case 47:
        return "GRE";
    case 50:
        return "ESP";
    case 51:
        return "Authentication Header";
    case 58:
        return "ICMPv6";
    case 59:
        return "No Next Header";
    case 60:
        return "Destination Options";
    case 103:
        return "PIM";
    case 112:
        return "VRRP";
    case 132:
        return "SCTP";
    case 135:
        return "Mobility";
    default:
        return "unknown";
    }
}

bool DecodeIPv6(const DecodeContext& ctx, ByteView header, std::uint32_t length) {
    if (ctx.mode == DecodeMode::Summary)
        return SummarizeIPv6(ctx, header, length);
    return DetailIPv6(ctx, header, length);
}

} // namespace quillet
