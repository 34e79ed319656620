#include "app/decode/icmpv6.h"

#include "app/decode/address_text.h"
#include "app/decode/frame_layers.h"
#include "app/decode/ipv6.h"
#include "app/decode/ipv6_text.h"

#include <string_view>

namespace quillet {
namespace {

constexpr std::uint8_t kProtocolIcmpv6 = 58;

enum Type : std::uint8_t {
    DestinationUnreachable = 1,
    PacketTooBig = 2,
    TimeExceeded = 3,
    ParameterProblem = 4,
    EchoRequest = 128,
    EchoReply = 129,
    ListenerQuery = 130,
    ListenerReport = 131,
    ListenerDone = 132,
    RouterSolicitation = 133,
    RouterAdvertisement = 134,
    NeighborSolicitation = 135,
    NeighborAdvertisement = 136,
    Redirect = 137,
    ListenerReport2 = 143,
};

std::string_view TypeName(std::uint8_t type) {
    switch (type) {
    case DestinationUnreachable:
        return "Destination Unreachable";
    case PacketTooBig:
        return "Packet Too Big";
    case TimeExceeded:
        return "Time Exceeded";
    case ParameterProblem:
        return "Parameter Problem";
    case EchoRequest:
        return "Echo Request";
    case EchoReply:
        return "Echo Reply";
    case ListenerQuery:
        return "Multicast Listener Query";
    case ListenerReport:
        return "Multicast Listener Report";
    case ListenerDone:
        return "Multicast Listener Done";
    case RouterSolicitation:
        return "Router Solicitation";
    case RouterAdvertisement:
        return "Router Advertisement";
    case NeighborSolicitation:
        return "Neighbor Solicitation";
    case NeighborAdvertisement:
        return "Neighbor Advertisement";
    case Redirect:
        return "Redirect";
    case ListenerReport2:
        return "Multicast Listener Report v2";
    default:
        return {};
    }
}

void AppendAddressLine(const DecodeContext& ctx, std::string_view what, const std::uint8_t* a) {
    ctx.AppendJoined("   ", what, ": ", IPv6Text(a).View());
}

// The options of a discovery message from `at` to the message's end.
void AppendOptions(const DecodeContext& ctx, ByteView message, std::uint32_t at) {
    while (message.Has(at, 2)) {
        const std::uint8_t* o = message.data() + at;
        const std::uint32_t length = static_cast<std::uint32_t>(o[1]) * 8;
        if (length == 0) {
            ctx.AppendFormat("   Option: type %u, bad length 0", o[0]);
            return;
        }
        if (!message.Has(at, length)) {
            ctx.AppendFormat("   Option: type %u, truncated", o[0]);
            return;
        }
        switch (o[0]) {
        case 1:
        case 2:
            ctx.AppendJoined("   Option: ",
                             o[0] == 1 ? "Source Link-Layer Address "
                                       : "Target Link-Layer Address ",
                             LinkAddressText(o + 2, length - 2));
            break;
        case 3:
            if (length >= 32) {
                const IPv6Text prefix(o + 16);
                const std::uint8_t flags = o[3];
                ctx.AppendFormat(
                    "   Option: Prefix %.*s/%u, valid %u, preferred %u, flags 0x%02x%s%s",
                    static_cast<int>(prefix.View().size()), prefix.View().data(), o[2],
                    LoadBe32(o + 4), LoadBe32(o + 8), flags, (flags & 0x80) != 0 ? " on-link" : "",
                    (flags & 0x40) != 0 ? " autonomous" : "");
            } else {
                ctx.AppendFormat("   Option: Prefix, bad length %u", length);
            }
            break;
        case 5:
            if (length >= 8)
                ctx.AppendFormat("   Option: MTU %u", LoadBe32(o + 4));
            break;
        case 25:
            ctx.AppendFormat("   Option: DNS Servers, lifetime %u",
                             length >= 8 ? LoadBe32(o + 4) : 0);
            for (std::uint32_t s = 8; s + 16 <= length; s += 16)
                ctx.AppendJoined("      ", IPv6Text(o + s).View());
            break;
        default:
            ctx.AppendFormat("   Option: type %u, %u bytes", o[0], length);
            break;
        }
        at += length;
    }
}

// The header of the packet an error message carries back.
void AppendOffendingPacket(const DecodeContext& ctx, ByteView inner) {
    if (!inner.Has(0, 40)) {
        ctx.Append("   Offending packet: truncated");
        return;
    }
    const std::uint8_t* h = inner.data();
    const FrameLayers l = WalkFrameLayers(LinkKind::RawIPv6, inner);
    const std::string_view next = NextHeaderName(l.transportProtocol);
    ctx.AppendJoined("   Offending packet(v6): ", IPv6Text(h + 8).View(), " > ",
                     IPv6Text(h + 24).View());
    ctx.AppendFormat("      Next Header: %.*s (%u)", static_cast<int>(next.size()), next.data(),
                     l.transportProtocol);
    if (l.hasPorts)
        ctx.AppendFormat("      Ports: %u > %u", l.sourcePort, l.destinationPort);
}

bool Truncated(const DecodeContext& ctx, ByteView message, std::uint32_t need) {
    if (message.Has(0, need))
        return false;
    ctx.Append("ICMPv6 message truncated");
    return true;
}

} // namespace

bool DecodeIcmpv6(const DecodeContext& ctx, ByteView icmp, std::uint32_t length,
                  const Ipv6PseudoHeader& pseudo) {
    if (!icmp.Has(0, 4) || length < 4) {
        ctx.Append("ICMPv6 Header : truncated ICMPv6");
        return false;
    }
    // The message is what the IPv6 payload holds for it and was captured.
    const ByteView message(icmp.data(), icmp.size() < length ? icmp.size() : length);
    const std::uint8_t* p = icmp.data();
    const std::uint8_t type = p[0];
    ctx.Append("ICMPv6 Header:");
    const std::string_view name = TypeName(type);
    if (name.empty())
        ctx.AppendFormat("   Type: %d", type);
    else
        ctx.AppendFormat("   Type: %d (%.*s) ", type, static_cast<int>(name.size()), name.data());
    ctx.AppendFormat("   Code: %d", p[1]);
    const std::uint16_t field = LoadBe16(p + 2);
    if (std::optional<std::uint16_t> sum =
            decode_detail::Ipv6SegmentChecksum(pseudo, icmp, length, kProtocolIcmpv6))
        ctx.AppendFormat(
            *sum == 0 ? "   Checksum: 0x%x (correct)" : "   Checksum: 0x%x (incorrect)", field);
    else
        ctx.AppendFormat("   Checksum: %x", field);

    switch (type) {
    case EchoRequest:
    case EchoReply: {
        if (Truncated(ctx, message, 8))
            return false;
        const std::uint16_t id = LoadBe16(p + 4);
        const std::uint16_t seq = LoadBe16(p + 6);
        ctx.AppendFormat("   Id: %d (Hex:%04x)", id, id);
        ctx.AppendFormat("   Seq: %d (Hex:%04x)", seq, seq);
        return true;
    }
    case DestinationUnreachable:
    case TimeExceeded:
    case PacketTooBig:
    case ParameterProblem:
        if (Truncated(ctx, message, 8))
            return false;
        if (type == PacketTooBig)
            ctx.AppendFormat("   MTU: %u", LoadBe32(p + 4));
        else if (type == ParameterProblem)
            ctx.AppendFormat("   Pointer: %u", LoadBe32(p + 4));
        AppendOffendingPacket(ctx, message.From(8));
        return true;
    case RouterSolicitation:
        if (Truncated(ctx, message, 8))
            return false;
        AppendOptions(ctx, message, 8);
        return true;
    case RouterAdvertisement: {
        if (Truncated(ctx, message, 16))
            return false;
        const std::uint8_t flags = p[5];
        ctx.AppendFormat("   Hop Limit: %u", p[4]);
        ctx.AppendFormat("   Flags: 0x%02x%s%s", flags, (flags & 0x80) != 0 ? " managed" : "",
                         (flags & 0x40) != 0 ? " other" : "");
        ctx.AppendFormat("   Router Lifetime: %u", LoadBe16(p + 6));
        ctx.AppendFormat("   Reachable Time: %u", LoadBe32(p + 8));
        ctx.AppendFormat("   Retransmit Timer: %u", LoadBe32(p + 12));
        AppendOptions(ctx, message, 16);
        return true;
    }
    case NeighborSolicitation:
    case NeighborAdvertisement:
        if (Truncated(ctx, message, 24))
            return false;
        if (type == NeighborAdvertisement) {
            const std::uint8_t flags = p[4];
            ctx.AppendFormat("   Flags: 0x%02x%s%s%s", flags, (flags & 0x80) != 0 ? " router" : "",
                             (flags & 0x40) != 0 ? " solicited" : "",
                             (flags & 0x20) != 0 ? " override" : "");
        }
        AppendAddressLine(ctx, "Target", p + 8);
        AppendOptions(ctx, message, 24);
        return true;
    case Redirect:
        if (Truncated(ctx, message, 40))
            return false;
        AppendAddressLine(ctx, "Target", p + 8);
        AppendAddressLine(ctx, "Destination", p + 24);
        AppendOptions(ctx, message, 40);
        return true;
    case ListenerQuery:
    case ListenerReport:
    case ListenerDone:
        if (Truncated(ctx, message, 24))
            return false;
        ctx.AppendFormat("   Maximum Response Delay: %u", LoadBe16(p + 4));
        AppendAddressLine(ctx, "Multicast Address", p + 8);
        return true;
    case ListenerReport2: {
        if (Truncated(ctx, message, 8))
            return false;
        const std::uint16_t records = LoadBe16(p + 6);
        ctx.AppendFormat("   Records: %u", records);
        std::uint32_t at = 8;
        for (std::uint16_t r = 0; r < records; ++r) {
            if (!message.Has(at, 20)) {
                ctx.Append("ICMPv6 message truncated");
                return false;
            }
            const std::uint8_t* rec = p + at;
            const std::uint16_t sources = LoadBe16(rec + 2);
            ctx.AppendFormat("   Record: type %u, %u sources", rec[0], sources);
            AppendAddressLine(ctx, "   Multicast Address", rec + 4);
            at += 20 + static_cast<std::uint32_t>(sources) * 16 +
                  static_cast<std::uint32_t>(rec[1]) * 4;
        }
        return true;
    }
    default:
        return true;
    }
}

void MakeIcmpv6Info(ByteView icmp, Icmpv6InfoText& text) {
    if (!icmp.Has(0, 1))
        return;
    const std::uint8_t* p = icmp.data();
    switch (p[0]) {
    case EchoRequest:
    case EchoReply:
        text << (p[0] == EchoRequest ? "Echo request" : "Echo reply");
        if (icmp.Has(0, 8))
            text << " id " << std::uint32_t{LoadBe16(p + 4)} << " seq "
                 << std::uint32_t{LoadBe16(p + 6)};
        break;
    case NeighborSolicitation:
        text << "Neighbor solicitation";
        if (icmp.Has(0, 24))
            text << " for " << IPv6Text(p + 8).View();
        break;
    case NeighborAdvertisement:
        text << "Neighbor advertisement";
        if (icmp.Has(0, 24))
            text << " " << IPv6Text(p + 8).View();
        break;
    case RouterSolicitation:
        text << "Router solicitation";
        break;
    case RouterAdvertisement:
        text << "Router advertisement";
        break;
    case Redirect:
        text << "Redirect";
        if (icmp.Has(0, 40))
            text << " to " << IPv6Text(p + 8).View();
        break;
    case PacketTooBig:
        text << "Packet too big";
        if (icmp.Has(0, 8))
            text << ", MTU " << LoadBe32(p + 4);
        break;
    case DestinationUnreachable:
        text << "Destination unreachable";
        break;
    case TimeExceeded:
        text << "Time exceeded";
        break;
    case ParameterProblem:
        text << "Parameter problem";
        break;
    case ListenerQuery:
        text << "Multicast listener query";
        break;
    case ListenerReport:
    case ListenerDone:
        text << (p[0] == ListenerReport ? "Multicast listener report" : "Multicast listener done");
        if (icmp.Has(0, 24))
            text << " " << IPv6Text(p + 8).View();
        break;
    case ListenerReport2:
        text << "Multicast listener report v2";
        if (icmp.Has(0, 8)) {
            const std::uint32_t records = LoadBe16(p + 6);
            text << ", " << records << (records == 1 ? " record" : " records");
        }
        break;
    default:
        text << "ICMPv6 type " << std::uint32_t{p[0]};
        break;
    }
}

} // namespace quillet
