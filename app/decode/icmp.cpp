#include "app/decode/icmp.h"

namespace quillet {
namespace {

constexpr std::size_t kIcmpHeaderLength = 8;

const char* TypeFormat(std::uint8_t type) {
    switch (type) {
    case 0:
        return "   Type: %d (Echo Reply) ";
    case 3:
        return "   Type: %d (Destination Unreachable) ";
    case 4:
        return "   Type: %d (Source Quench) ";
    case 5:
        return "   Type: %d (Redirect) ";
    case 6:
        return "   Type: %d (Alternate Host Address) ";
    case 8:
        return "   Type: %d (Echo Request) ";
    case 9:
        return "   Type: %d (Router Advertisement) ";
    case 10:
        return "   Type: %d (Router Solicitation) ";
    case 11:
        return "   Type: %d (Time Exceeded) ";
    case 12:
        return "   Type: %d (Parameter Problem) ";
    case 30:
        return "   Type: %d (Trace Route) ";
    case 37:
        return "   Type: %d (Domain Name Request) ";
    case 38:
        return "   Type: %d (Domain Name Reply) ";
    default:
        return "   Type: %d";
    }
}

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool DecodeIcmp(const DecodeContext& ctx, ByteView icmp, std::uint32_t payloadLength,
                ByteView /*ipHeader*/, std::uint16_t /*fragmentWord*/) {
    if (!icmp.Has(0, kIcmpHeaderLength) || payloadLength < kIcmpHeaderLength) {
        ctx.Append("ICMP Header : truncated ICMP");
        return false;
    }
    const std::uint8_t* p = icmp.data();
    ctx.Append("ICMP Header:");
    ctx.AppendFormat(TypeFormat(p[0]), p[0]);
    ctx.AppendFormat("   Code: %d", p[1]);
    ctx.AppendFormat("   Checksum: %x", LoadBe16(p + 2));
    std::uint16_t id = LoadBe16(p + 4);
    std::uint16_t seq = LoadBe16(p + 6);
    ctx.AppendFormat("   Id: %d (Hex:%04x)", id, id);
    ctx.AppendFormat("   Seq: %d (Hex:%04x)", seq, seq);
    return true;
}
#pragma GCC diagnostic pop

} // namespace quillet
