#include "app/decode/full_frame.h"

#include "app/decode/application/application_layer.h"
#include "app/decode/ethernet.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/frame_layers.h"
#include "app/decode/hex_dump.h"
#include "app/decode/icmpv6.h"
#include "app/decode/ipv6.h"
#include "app/decode/link_sections.h"
#include "app/decode/network_layer.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace quillet::decode_detail {
namespace {

bool IsClassicNetworkType(std::uint16_t type) {
    return type == kEtherTypeIPv4 || type == kEtherTypeArp || type == kEtherTypeReverseArp;
}

// Untagged Ethernet with a type the classic level decodes, or a frame too
// short to have a type at all: the classic level's row and lines.
bool IsClassicFrame(LinkKind link, const FrameLayers& l, ByteView frame) {
    return link == LinkKind::Ethernet &&
           (frame.size() < kEthernetHeaderLength ||
            (l.vlanCount == 0 && IsClassicNetworkType(l.networkType)));
}

// Inline, so that the row of a classic frame keeps the IPv4 walk's fields in
// registers.
[[gnu::always_inline]] inline std::optional<AppPayload> ApplicationPayload(const IpLayers& l,
                                                                           ByteView frame) {
    if (!l.hasPorts || l.payloadLength == 0)
        return std::nullopt;
    if (l.transportProtocol != kIpProtocolTcp && l.transportProtocol != kIpProtocolUdp)
        return std::nullopt;
    return AppPayload{l.transportProtocol == kIpProtocolTcp ? AppTransport::Tcp : AppTransport::Udp,
                      l.sourcePort, l.destinationPort, PayloadOf(l, frame)};
}

// ApplicationPayload(WalkIPv4Layers(frame, kEthernetHeaderLength), frame)
// for the row of untagged Ethernet with IPv4, without the walk's other
// fields: only TCP and UDP have a payload for the Info column, and the row
// of every such frame pays for this. The same bounds as the walk's: the
// payload ends at the IP total length, the UDP length, or the captured
// bytes, whichever comes first.
[[gnu::always_inline]] inline std::optional<AppPayload> IPv4ApplicationPayload(ByteView frame) {
    if (!frame.Has(kEthernetHeaderLength, kIPv4MinHeaderLength))
        return std::nullopt;
    const std::uint8_t* p = frame.data();
    const std::uint8_t* h = p + kEthernetHeaderLength;
    const std::uint8_t protocol = h[9];
    if ((h[0] >> 4) != 4 || (protocol != kIpProtocolTcp && protocol != kIpProtocolUdp) ||
        (LoadBe16(h + 6) & 0x1fff) != 0)
        return std::nullopt;
    const std::uint32_t headerLength = (h[0] & 0x0fu) * 4;
    const std::uint32_t totalLength = LoadBe16(h + 2);
    if (headerLength < kIPv4MinHeaderLength || totalLength < headerLength)
        return std::nullopt;
    const auto end = static_cast<std::uint32_t>(
        std::min<std::size_t>(kEthernetHeaderLength + totalLength, frame.size()));
    const std::uint32_t t = kEthernetHeaderLength + headerLength;
    std::uint32_t from = 0, to = 0;
    if (protocol == kIpProtocolTcp) {
        // The data offset's byte, and the header it gives, within the packet.
        if (t + 13 > end)
            return std::nullopt;
        const std::uint32_t dataOffset = static_cast<std::uint32_t>(p[t + 12] >> 4) * 4;
        if (dataOffset < 20 || t + dataOffset > end)
            return std::nullopt;
        from = t + dataOffset;
        to = end;
    } else {
        if (t + 8 > end)
            return std::nullopt;
        const std::uint32_t udpLength = LoadBe16(p + t + 4);
        if (udpLength < 8)
            return std::nullopt;
        from = t + 8;
        to = std::min(t + udpLength, end);
    }
    if (to == from)
        return std::nullopt;
    return AppPayload{protocol == kIpProtocolTcp ? AppTransport::Tcp : AppTransport::Udp,
                      LoadBe16(p + t), LoadBe16(p + t + 2), ByteView(p + from, to - from)};
}

// The counter of each application protocol, in AppProtocol's order: a table
// rather than a switch, whose jump the mix of protocols would mispredict.
// AllPackets stands for none (the capture thread counts all packets itself).
constexpr TrafficCounter kApplicationCounters[] = {
    TrafficCounter::AllPackets, // None
    TrafficCounter::DNS,        TrafficCounter::DHCP, TrafficCounter::TLS,
    TrafficCounter::HTTP,       TrafficCounter::QUIC,
    TrafficCounter::AllPackets, // Ntp
};
static_assert(std::size(kApplicationCounters) == static_cast<std::size_t>(AppProtocol::Ntp) + 1);

void CountApplication(PacketStatistics* counters, AppProtocol protocol) {
    const TrafficCounter counter = kApplicationCounters[static_cast<std::size_t>(protocol)];
    if (counters != nullptr && counter != TrafficCounter::AllPackets)
        counters->Add(counter);
}

// The summary and MAC columns of a frame the classic level does not decode.
void FullSummary(const CaptureRecordHeader& header, const FrameLayers& l, ByteView frame,
                 PacketRow& row, PacketStatistics* counters) {
    char mac[kLinkAddressTextSize];
    const std::string_view macText(mac, LinkAddressColumnText(l, frame, mac));
    row.SetColumnText(kMacColumn, macText);

    DecodeContext ctx;
    ctx.frame = frame;
    ctx.mode = DecodeMode::Summary;
    ctx.row = &row;
    ctx.counters = counters;
    if (l.link == LinkKind::Ethernet)
        ctx.Count(TrafficCounter::Ethernet);
    if (l.vlanCount > 0)
        ctx.Count(TrafficCounter::VlanTagged);

    bool ok = false;
    if (l.linkComplete) {
        const std::uint32_t at = l.networkOffset;
        const ByteView network = frame.From(at);
        const std::uint32_t length = header.wireLength >= at ? header.wireLength - at : 0;
        const auto captured = static_cast<std::uint32_t>(frame.size() - at);
        if (l.networkType == kEtherTypeIPv6)
            ok = DecodeIPv6(ctx, network, length);
        else
            ok = DecodeNetworkLayer(ctx, l.networkType, network, length, captured);
    }
    if (ok)
        return;
    if (!macText.empty()) {
        row.SetColumnText(kSummaryColumn, macText);
        return;
    }
    char text[kLinkAddressTextSize];
    row.SetColumnText(kSummaryColumn, std::string_view(text, LinkOnlySummary(l, frame, text)));
}

// The row of untagged Ethernet with IPv4 (what the classic level decodes):
// the classic row, then only the IPv4 packet's walk for the Info column.
void FormatClassicIPv4Row(const CaptureRecordHeader& header, ByteView frame, PacketRow& row,
                          PacketStatistics* counters) {
    FormatPacketRow(header, frame, row, counters);
    AppInfoStorage storage;
    std::string_view info;
    if (std::optional<AppPayload> app = IPv4ApplicationPayload(frame)) {
        const AppInfo made = MakeApplicationInfo(*app, storage);
        CountApplication(counters, made.protocol);
        info = made.text;
    }
    row.SetColumnText(kInfoColumn, info);
}

} // namespace

void FormatFullRow(const CaptureRecordHeader& header, ByteView frame, PacketRow& row,
                   PacketStatistics* counters) {
    // The frames the classic level decodes, told by their Ethernet type
    // before any walk (a classic type is no tag type, so they have no tags):
    // ARP and a frame too short for a type have nothing for the Info column.
    if (header.link == LinkKind::Ethernet) {
        const std::uint16_t type =
            frame.size() < kEthernetHeaderLength ? 0 : LoadBe16(frame.data() + 12);
        if (type == kEtherTypeIPv4) {
            FormatClassicIPv4Row(header, frame, row, counters);
            return;
        }
        if (frame.size() < kEthernetHeaderLength || IsClassicNetworkType(type)) {
            FormatPacketRow(header, frame, row, counters);
            row.SetColumnText(kInfoColumn, {});
            return;
        }
    }

    const FrameLayers l = WalkFrameLayers(header.link, frame);
    FullSummary(header, l, frame, row, counters);
    AppInfoStorage storage;
    std::string_view info;
    Icmpv6InfoText icmpv6;
    if (std::optional<AppPayload> app = ApplicationPayload(l, frame)) {
        const AppInfo made = MakeApplicationInfo(*app, storage);
        CountApplication(counters, made.protocol);
        info = made.text;
    } else if (l.hasTransport && l.transportProtocol == kIpProtocolIcmpv6 &&
               l.network == NetworkKind::IPv6) {
        MakeIcmpv6Info(ByteView(frame.data() + l.transportOffset, l.networkEnd - l.transportOffset),
                       icmpv6);
        info = icmpv6.View();
    }
    row.SetColumnText(kInfoColumn, info);
}

void FormatFullDetails(DecodeContext& ctx, LinkKind link, ByteView frame,
                       std::uint32_t wireLength) {
    ctx.mode = DecodeMode::Detail;
    ctx.frame = frame;
    const FrameLayers l = WalkFrameLayers(link, frame);
    if (link == LinkKind::Ethernet && frame.size() < kEthernetHeaderLength) {
        // As the classic level: the one line and no dump.
        ctx.Append("Ether header truncated");
        return;
    }
    if (IsClassicFrame(link, l, frame))
        AppendEthernetLines(ctx, frame);
    if (IsClassicFrame(link, l, frame) || AppendLinkSections(ctx, l, frame)) {
        const std::uint32_t at = l.networkOffset;
        const ByteView network = frame.From(at);
        const std::uint32_t length = wireLength >= at ? wireLength - at : 0;
        const auto captured = static_cast<std::uint32_t>(frame.size() - at);
        if (l.networkType == kEtherTypeIPv6)
            (void)DecodeIPv6(ctx, network, length);
        else
            (void)DecodeNetworkLayer(ctx, l.networkType, network, length, captured);
        if (std::optional<AppPayload> app = ApplicationPayload(l, frame); app && ctx.lines)
            AppendApplicationDetails(*app, *ctx.lines);
    }
    if (ctx.lines != nullptr)
        HexDump(*ctx.lines, frame);
}

} // namespace quillet::decode_detail
