#include "app/decode/udp.h"

#include "app/decode/internet_checksum.h"
#include "app/decode/port_text.h"
#include "app/decode/transport_checksum.h"

#include <string>

namespace quillet {
namespace {

constexpr std::size_t kUdpHeaderLength = 8;
constexpr std::uint8_t kProtocolUdp = 17;

void AppendChecksum(const DecodeContext& ctx, std::uint16_t field, bool correct) {
    ctx.AppendFormat(correct ? "   Checksum: 0x%x (correct)" : "   Checksum: 0x%x (incorrect)",
                     field);
}

// The lines of a UDP header behind either network header; `Network`
// gives the checksum line.
template <typename Network>
bool UdpLines(const DecodeContext& ctx, ByteView udp, std::uint32_t payloadLength,
              const Network& network) {
    if (!udp.Has(0, kUdpHeaderLength) || payloadLength < kUdpHeaderLength) {
        ctx.Append("UDP Header : truncated UDP");
        return false;
    }
    const std::uint8_t* p = udp.data();
    std::uint16_t udpLength = LoadBe16(p + 4);
    if (udpLength < kUdpHeaderLength) {
        ctx.AppendFormat("UDP Header - truncated UDP length %d", udpLength);
        return false;
    }
    ctx.Append("UDP Header:");
    ctx.AppendJoined("   Ports: ", UdpPortText(LoadBe16(p)), " > ", UdpPortText(LoadBe16(p + 2)),
                     " ");
    ctx.AppendFormat("   Length: %u", udpLength);
    network.AppendChecksumLine(ctx, udp, payloadLength);
    return true;
}

struct OverIPv4 {
    ByteView ipHeader;
    std::uint16_t fragmentWord;

    // The checksum covers the IPv4 payload length, not the UDP length field.
    void AppendChecksumLine(const DecodeContext& ctx, ByteView udp,
                            std::uint32_t payloadLength) const {
        const std::uint8_t* p = udp.data();
        std::uint16_t field = LoadBe16(p + 6);
        switch (decode_detail::NetworkVersion(ipHeader)) {
        case 4:
            if (fragmentWord != 0)
                break;
            if (field == 0) {
                ctx.Append("   Checksum: (no checksum)");
            } else if (udp.Has(0, payloadLength)) {
                std::uint32_t sum =
                    decode_detail::IPv4PseudoHeaderSum(ipHeader, kProtocolUdp, payloadLength);
                AppendChecksum(ctx, field, InternetChecksum(ByteView(p, payloadLength), sum) == 0);
            }
            break;
        case 6:
            if (std::optional<std::uint16_t> sum = decode_detail::Version6Checksum(
                    ipHeader, udp, kProtocolUdp, payloadLength, fragmentWord))
                AppendChecksum(ctx, field, *sum == 0);
            break;
        default:
            break;
        }
    }
};

// Over IPv6 the checksum is mandatory: a zero field is wrong, not absent.
struct OverIPv6 {
    const Ipv6PseudoHeader& pseudo;

    void AppendChecksumLine(const DecodeContext& ctx, ByteView udp,
                            std::uint32_t segmentLength) const {
        const std::uint16_t field = LoadBe16(udp.data() + 6);
        if (std::optional<std::uint16_t> sum =
                decode_detail::Ipv6SegmentChecksum(pseudo, udp, segmentLength, kProtocolUdp))
            AppendChecksum(ctx, field, field != 0 && *sum == 0);
    }
};

} // namespace

bool DecodeUdp(const DecodeContext& ctx, ByteView udp, std::uint32_t payloadLength,
               ByteView ipHeader, std::uint16_t fragmentWord) {
    // The IPv4 decoder always passes its 20 checked header bytes.
    if (!ipHeader.Has(0, 20))
        return false;
    return UdpLines(ctx, udp, payloadLength, OverIPv4{ipHeader, fragmentWord});
}

bool DecodeUdpOverIPv6(const DecodeContext& ctx, ByteView udp, std::uint32_t segmentLength,
                       const Ipv6PseudoHeader& pseudo) {
    return UdpLines(ctx, udp, segmentLength, OverIPv6{pseudo});
}

} // namespace quillet
