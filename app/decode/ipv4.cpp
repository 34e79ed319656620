#include "app/decode/ipv4.h"

#include "app/decode/address_text.h"
#include "app/decode/fixed_text.h"
#include "app/decode/format_caches.h"
#include "app/decode/icmp.h"
#include "app/decode/protocol_names.h"
#include "app/decode/tcp.h"
#include "app/decode/udp.h"

#include <optional>
#include <string>

namespace quillet {
namespace {

constexpr std::uint32_t kMinHeaderLength = 20;
constexpr std::uint16_t kFragmentOffsetMask = 0x1fff;
constexpr std::uint16_t kFragmentFlagsDfMf = 0x6000;
constexpr std::uint8_t kProtocolIcmp = 1;
constexpr std::uint8_t kProtocolIgmp = 2;
constexpr std::uint8_t kProtocolIpInIp = 4;
constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;

bool SummarizeIPv4(const DecodeContext& ctx, ByteView header, std::uint32_t length) {
    if (!header.Has(0, kMinHeaderLength) || length < kMinHeaderLength)
        return false;
    const std::uint8_t* h = header.data();
    std::uint32_t headerLength = (h[0] & 0x0fu) * 4;
    if (headerLength < kMinHeaderLength)
        return false;
    std::uint32_t totalLength = LoadBe16(h + 2);
    if (length < totalLength)
        return false;
    // A later fragment carries no transport header: the row stays as it is.
    if ((LoadBe16(h + 6) & kFragmentOffsetMask) != 0)
        return true;

    std::string_view label = "IP";
    bool ports = false;
    switch (h[9]) {
    case kProtocolIcmp:
        label = "ICMP";
        ctx.Count(TrafficCounter::ICMP);
        break;
    case kProtocolIgmp:
        label = "IGMP";
        ctx.Count(TrafficCounter::IGMP);
        break;
    case kProtocolTcp:
        label = "TCP";
        ports = true;
        ctx.Count(TrafficCounter::TCP);
        break;
    case kProtocolUdp:
        label = "UDP";
        ports = true;
        ctx.Count(TrafficCounter::UDP);
        break;
    default:
        break;
    }
    std::string_view source = IPv4AddressText(h + 12, NameLookUp::No);
    std::string_view destination = IPv4AddressText(h + 16, NameLookUp::No);

    // Host names in the cache can be long; what does not fit is cut.
    decode_detail::FixedText<2048> text;
    text << label << ": " << source;
    std::optional<std::uint32_t> portWords = header.Be32(headerLength);
    if (ports && portWords) {
        text << "(" << (*portWords >> 16) << ") > " << destination << "(" << (*portWords & 0xffff)
             << ")";
    } else {
        // Without the four port bytes (cut by the snapshot length) the row
        // names the protocol and the addresses only.
        text << " > " << destination;
    }
    ctx.SetColumn(kSummaryColumn, text.View());
    return true;
}

void AppendProtocolLine(const DecodeContext& ctx, std::uint8_t protocol) {
    if (std::optional<std::string_view> name = LookUpProtocolName(protocol)) {
        ctx.AppendFormat("   Protocol:%.*s 0x%02x / %d", static_cast<int>(name->size()),
                         name->data(), protocol, protocol);
        return;
    }
    ctx.AppendFormat("   Protocol: 0x%02x / %d", protocol, protocol);
}

bool DetailIPv4(const DecodeContext& ctx, ByteView header, std::uint32_t length) {
    // IP in IP continues with the inner header in this loop rather than by
    // recursion, so that no nesting depth can exhaust the stack.
    for (;;) {
        if (!header.Has(0, kMinHeaderLength)) {
            ctx.Append("IP Header : truncated");
            return false;
        }
        if (length < kMinHeaderLength) {
            ctx.AppendFormat("IP header: truncated-ip %u", length);
            return false;
        }
        const std::uint8_t* h = header.data();
        std::uint32_t headerLength = (h[0] & 0x0fu) * 4;
        if (headerLength < kMinHeaderLength) {
            ctx.AppendFormat("IP header: bad-hlen %u", headerLength);
            return false;
        }
        std::uint32_t totalLength = LoadBe16(h + 2);
        if (length < totalLength)
            ctx.AppendFormat("IP header: truncated-ip - %u bytes missing! ", totalLength - length);
        ctx.Append("IP header(v4): ");
        std::uint16_t fragmentWord = LoadBe16(h + 6);
        if ((fragmentWord & kFragmentOffsetMask) != 0)
            return true;
        char source[16], destination[16];
        const std::size_t sourceLength = decode_detail::FormatDottedDecimal(h + 12, source);
        const std::size_t destinationLength =
            decode_detail::FormatDottedDecimal(h + 16, destination);
        ctx.AppendJoined("   ", std::string_view(source, sourceLength), " > ",
                         std::string_view(destination, destinationLength));

        std::uint8_t protocol = h[9];
        ByteView transport = header.From(headerLength);
        auto fragment = static_cast<std::uint16_t>(fragmentWord & ~kFragmentFlagsDfMf);
        // The payload length, for the protocols whose decoding uses it. A total
        // length below the header length leaves no payload to speak of: the
        // difference would wrap to about four thousand million, so the decoding
        // stops with a line of its own where it would use it.
        const auto payloadLength = [&]() -> std::optional<std::uint32_t> {
            if (totalLength < headerLength) {
                ctx.AppendFormat("IP header: bad-len %u", totalLength);
                return std::nullopt;
            }
            return totalLength - headerLength;
        };
        switch (protocol) {
        case kProtocolIcmp: {
            ctx.AppendFormat("   Protocol: %s (0x%03x / %d)", "ICMP", protocol, protocol);
            ctx.AppendFormat("   Length: %u", totalLength);
            const std::optional<std::uint32_t> payload = payloadLength();
            return payload && DecodeIcmp(ctx, transport, *payload, header, fragment);
        }
        case kProtocolIpInIp: {
            const std::optional<std::uint32_t> payload = payloadLength();
            if (!payload)
                return false;
            header = transport;
            length = *payload;
            continue;
        }
        case kProtocolTcp: {
            ctx.AppendFormat("   Protocol: %s (0x%03x / %d)", "TCP", protocol, protocol);
            ctx.AppendFormat("   Length: %u", totalLength);
            const std::optional<std::uint32_t> payload = payloadLength();
            return payload && DecodeTcp(ctx, transport, *payload, header, fragment);
        }
        case kProtocolUdp: {
            ctx.AppendFormat("   Protocol: %s (0x%02x / %d)", "UDP", protocol, protocol);
            ctx.AppendFormat("   Length: %u", totalLength);
            const std::optional<std::uint32_t> payload = payloadLength();
            return payload && DecodeUdp(ctx, transport, *payload, header, fragment);
        }
        default:
            AppendProtocolLine(ctx, protocol);
            ctx.AppendFormat("   Length: %u", totalLength);
            return true;
        }
    }
}

} // namespace

bool DecodeIPv4(const DecodeContext& ctx, ByteView header, std::uint32_t length) {
    if (ctx.mode == DecodeMode::Summary)
        return SummarizeIPv4(ctx, header, length);
    return DetailIPv4(ctx, header, length);
}

} // namespace quillet
