#include "app/decode/arp.h"

#include "app/decode/address_text.h"
#include "app/decode/arp_atm.h"
#include "app/decode/fixed_text.h"

namespace quillet {
namespace {

constexpr std::size_t kFixedPart = 8;
// Shown for a 4-byte protocol address that the capture does not hold (PLN
// under 4 lets the 4 bytes reach past the announced addresses).
constexpr std::string_view kMissingAddress = "?";

struct ArpLayout {
    std::size_t hln = 0;
    std::size_t pln = 0;
    std::size_t SenderHardware() const { return kFixedPart; }
    std::size_t SenderProtocol() const { return kFixedPart + hln; }
    std::size_t TargetHardware() const { return kFixedPart + hln + pln; }
    std::size_t TargetProtocol() const { return kFixedPart + 2 * hln + pln; }
    std::size_t end() const { return kFixedPart + 2 * hln + 2 * pln; }
};

std::string_view ProtocolAddressText(ByteView packet, std::size_t offset, NameLookUp lookUp) {
    if (!packet.Has(offset, 4))
        return kMissingAddress;
    return IPv4AddressText(packet.data() + offset, lookUp);
}

// "request" gives "Req", "response" "Res", the empty name "".
std::string_view OperationLabel(std::string_view name) {
    if (name.starts_with("req"))
        return "Req";
    if (name.starts_with("res"))
        return "Res";
    return name.substr(0, 3);
}

bool SummarizeArp(const DecodeContext& ctx, ByteView packet, const ArpLayout& arp) {
    std::string_view label = OperationLabel(ArpOperationName(LoadBe16(packet.data() + 6)));
    std::string_view sender = ProtocolAddressText(packet, arp.SenderProtocol(), NameLookUp::No);
    std::string_view target = ProtocolAddressText(packet, arp.TargetProtocol(), NameLookUp::No);
    decode_detail::FixedText<2048> text;
    text << "ARP(" << label << "): " << sender << " > " << target;
    ctx.SetColumn(kSummaryColumn, text.View());
    return true;
}

bool DetailArp(const DecodeContext& ctx, ByteView packet, const ArpLayout& arp) {
    const std::uint8_t* p = packet.data();
    if (LoadBe16(p) == kArpHardwareAtm && !DecodeArpAtm(ctx, packet))
        return false;
    std::uint16_t operation = LoadBe16(p + 6);
    std::string_view name = ArpOperationName(operation);
    ctx.Append("ARP Header: ");
    ctx.AppendFormat("   Opcode: %.*s(0x%04x)", static_cast<int>(name.size()), name.data(),
                     operation);
    ctx.AppendJoined("   MAC: ", LinkAddressText(p + arp.SenderHardware(), arp.hln), " > ",
                     LinkAddressText(p + arp.TargetHardware(), arp.hln));
    ctx.AppendJoined("   IP: ", ProtocolAddressText(packet, arp.SenderProtocol(), NameLookUp::Yes),
                     " > ", ProtocolAddressText(packet, arp.TargetProtocol(), NameLookUp::Yes));
    return true;
}

} // namespace

std::string_view ArpOperationName(std::uint16_t operation) {
    switch (operation) {
    case 1:
    case 3:
    case 8:
        return "request";
    case 2:
    case 4:
    case 9:
        return "response";
    default:
        return "";
    }
}

bool DecodeArp(const DecodeContext& ctx, ByteView packet, std::uint32_t /*length*/,
               std::uint32_t /*capturedLength*/) {
    // `packet` ends at capture end, so its size is the captured length; the
    // wire length plays no part in ARP's checks.
    bool detail = ctx.mode == DecodeMode::Detail;
    if (!packet.Has(0, kFixedPart)) {
        if (detail)
            ctx.Append("ARP Packet : truncated");
        return false;
    }
    ArpLayout arp{packet.data()[4], packet.data()[5]};
    if (!packet.Has(0, arp.end())) {
        if (detail)
            ctx.Append("ARP Header: truncated-arp");
        return false;
    }
    return detail ? DetailArp(ctx, packet, arp) : SummarizeArp(ctx, packet, arp);
}

} // namespace quillet
