#include "app/decode/tcp.h"

#include "app/decode/address_text.h"
#include "app/decode/internet_checksum.h"
#include "app/decode/ipv6_text.h"
#include "app/decode/port_text.h"
#include "app/decode/transport_checksum.h"

#include <string>

namespace quillet {
namespace {

constexpr std::size_t kTcpHeaderLength = 20;
constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kRst = 0x04, kAck = 0x10, kUrg = 0x20;

constexpr const char* kFlagNames[8] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG", "ECNECHO", "DWR"};

// The names of the set flags joined with ","; `out` holds at least 48 bytes.
std::size_t FlagText(std::uint8_t flags, char* out) {
    std::size_t n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if ((flags & (1u << bit)) == 0)
            continue;
        if (n != 0)
            out[n++] = ',';
        for (const char* c = kFlagNames[bit]; *c != '\0'; ++c)
            out[n++] = *c;
    }
    out[n] = '\0';
    return n;
}

void AppendChecksum(const DecodeContext& ctx, std::uint16_t shown, bool correct) {
    ctx.AppendFormat(correct ? "   Checksum: 0x%x (correct)" : "   Checksum: 0x%x (incorrect)",
                     shown);
}

// The lines of a TCP header behind either network header. `Network` gives
// the line for a header cut before its ports and the checksum line.
template <typename Network>
bool TcpLines(const DecodeContext& ctx, ByteView tcp, std::uint32_t payloadLength,
              const Network& network) {
    ctx.Append("TCP Header:");
    if (!tcp.Has(2, 2)) {
        network.AppendCutLine(ctx);
        return false;
    }
    const std::uint8_t* p = tcp.data();
    ctx.AppendJoined("   Ports: ", TcpPortText(LoadBe16(p)), " > ", TcpPortText(LoadBe16(p + 2)));
    if (!tcp.Has(0, kTcpHeaderLength)) {
        ctx.Append("TCP Packet : truncated");
        return false;
    }

    std::uint8_t flags = p[13];
    if (flags != 0) {
        char names[48];
        FlagText(flags, names);
        ctx.AppendFormat("   Flags: 0x%04x (%s) ", flags, names);
    }
    // The payload length counts the TCP header, so this holds for every
    // segment that has a header at all.
    if (payloadLength > 0 || (flags & (kFin | kSyn | kRst)) != 0) {
        if ((flags & kAck) != 0)
            ctx.AppendFormat("   Seq: %u   Ack: %u", LoadBe32(p + 4), LoadBe32(p + 8));
        else
            ctx.AppendFormat("   Seq: %u", LoadBe32(p + 4));
    }
    if ((flags & kUrg) != 0)
        ctx.AppendFormat("   Urg : %d", LoadBe16(p + 18));
    network.AppendChecksumLine(ctx, tcp, payloadLength);
    return true;
}

// Behind the IPv4 decoder: the system's checks, the version nibble of the
// header deciding the pseudo-header.
struct OverIPv4 {
    ByteView ipHeader;
    std::uint16_t fragmentWord;

    void AppendCutLine(const DecodeContext& ctx) const {
        ctx.AppendJoined("   ", IPv4AddressText(ipHeader.data() + 12, NameLookUp::No), " > ",
                         IPv4AddressText(ipHeader.data() + 16, NameLookUp::No), ": [tcp]");
    }
    void AppendChecksumLine(const DecodeContext& ctx, ByteView tcp,
                            std::uint32_t payloadLength) const {
        const std::uint8_t* p = tcp.data();
        std::uint16_t field = LoadBe16(p + 16);
        switch (decode_detail::NetworkVersion(ipHeader)) {
        case 4:
            if (fragmentWord == 0 && tcp.Has(0, payloadLength)) {
                std::uint32_t sum =
                    decode_detail::IPv4PseudoHeaderSum(ipHeader, kProtocolTcp, payloadLength);
                AppendChecksum(ctx, field, InternetChecksum(ByteView(p, payloadLength), sum) == 0);
            }
            break;
        case 6:
            if (std::optional<std::uint16_t> sum = decode_detail::Version6Checksum(
                    ipHeader, tcp, kProtocolTcp, payloadLength, fragmentWord))
                AppendChecksum(ctx, *sum, *sum == 0);
            break;
        default:
            break;
        }
    }
};

struct OverIPv6 {
    const Ipv6PseudoHeader& pseudo;

    void AppendCutLine(const DecodeContext& ctx) const {
        ctx.AppendJoined("   ", IPv6Text(pseudo.source).View(), " > ",
                         IPv6Text(pseudo.destination).View(), ": [tcp]");
    }
    void AppendChecksumLine(const DecodeContext& ctx, ByteView tcp,
                            std::uint32_t payloadLength) const {
        if (std::optional<std::uint16_t> sum =
                decode_detail::Ipv6SegmentChecksum(pseudo, tcp, payloadLength, kProtocolTcp))
            AppendChecksum(ctx, LoadBe16(tcp.data() + 16), *sum == 0);
    }
};

} // namespace

bool DecodeTcp(const DecodeContext& ctx, ByteView tcp, std::uint32_t payloadLength,
               ByteView ipHeader, std::uint16_t fragmentWord) {
    // The IPv4 decoder always passes its 20 checked header bytes.
    if (!ipHeader.Has(0, 20))
        return false;
    return TcpLines(ctx, tcp, payloadLength, OverIPv4{ipHeader, fragmentWord});
}

bool DecodeTcpOverIPv6(const DecodeContext& ctx, ByteView tcp, std::uint32_t segmentLength,
                       const Ipv6PseudoHeader& pseudo) {
    return TcpLines(ctx, tcp, segmentLength, OverIPv6{pseudo});
}

} // namespace quillet
