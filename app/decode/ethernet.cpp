#include "app/decode/ethernet.h"

#include "app/decode/address_text.h"
#include "app/decode/hex_dump.h"
#include "app/decode/network_layer.h"

#include <string>

namespace quillet {

void AppendEthernetLines(const DecodeContext& ctx, ByteView frame) {
    const std::uint8_t* p = frame.data();
    ctx.Append("Ethernet:");
    ctx.AppendJoined("   ", HardwareAddressText(p + 6), " -> ", HardwareAddressText(p));
    AppendEtherTypeLine(ctx, "   Type: ", LoadBe16(p + 12), DecodeLevel::Classic);
}

void AppendEtherTypeLine(const DecodeContext& ctx, std::string_view prefix, std::uint16_t type,
                         DecodeLevel level) {
    std::string_view typeText = EtherTypeText(type);
    std::string_view name = typeText;
    if (type == kEtherTypeIPv4)
        name = "IP";
    else if (type == kEtherTypeArp)
        name = "ARP";
    else if (level == DecodeLevel::Full && type == 0x86dd)
        name = "IPv6";
    else if (level == DecodeLevel::Full && type == 0x8100)
        name = "802.1Q";
    else if (level == DecodeLevel::Full && type == 0x88a8)
        name = "802.1ad";
    ctx.AppendFormat("%.*s%.*s (0x%.*s)", static_cast<int>(prefix.size()), prefix.data(),
                     static_cast<int>(name.size()), name.data(), static_cast<int>(typeText.size()),
                     typeText.data());
}

void DecodeEthernet(DecodeContext& ctx, ByteView frame, std::uint32_t wireLength) {
    ctx.mode = DecodeMode::Detail;
    if (frame.size() < kEthernetHeaderLength) {
        ctx.Append("Ether header truncated");
        return;
    }
    AppendEthernetLines(ctx, frame);
    std::uint16_t type = LoadBe16(frame.data() + 12);

    ctx.frame = frame;
    // A record whose wire length is below the header's claims no payload.
    std::uint32_t length =
        wireLength >= kEthernetHeaderLength ? wireLength - kEthernetHeaderLength : 0;
    auto captured = static_cast<std::uint32_t>(frame.size() - kEthernetHeaderLength);
    (void)DecodeNetworkLayer(ctx, type, frame.From(kEthernetHeaderLength), length, captured);
    if (ctx.lines != nullptr)
        HexDump(*ctx.lines, frame);
}

} // namespace quillet
