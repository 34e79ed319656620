#include "app/decode/application/dhcp_text.h"

#include "app/decode/application/text_builder.h"

namespace quillet {
namespace {

using app_detail::FixedLine;
using app_detail::TextSink;

using Line = FixedLine<kDhcpLineCapacity>;

bool IsZero(const std::uint8_t* address) {
    return (address[0] | address[1] | address[2] | address[3]) == 0;
}

// The address the message is about: the one offered or assigned, else the
// one asked for, else the client's own.
const std::uint8_t* SubjectAddress(const DhcpMessage& dhcp) {
    if (!IsZero(dhcp.yourAddress))
        return dhcp.yourAddress;
    if (dhcp.hasRequestedAddress)
        return dhcp.requestedAddress;
    if (!IsZero(dhcp.clientAddress))
        return dhcp.clientAddress;
    return nullptr;
}

void AppendAddressLine(DetailLines& lines, std::string_view label, const std::uint8_t* address) {
    Line line;
    line.Add(label).IPv4(address);
    lines.Append(line.View());
}

void AppendOptionData(TextSink& out, const DhcpOption& option) {
    const ByteView& d = option.data;
    switch (option.code) {
    case 53:
        if (d.size() == 1) {
            std::string_view name = DhcpMessageTypeName(d.data()[0]);
            out.Decimal(d.data()[0]);
            if (!name.empty())
                out.Add(" (").Add(name).Add(")");
            return;
        }
        break;
    case 1:
    case 3:
    case 6:
    case 28:
    case 42:
    case 50:
    case 54:
        // One address or a list of them.
        if (d.size() != 0 && d.size() % 4 == 0) {
            for (std::size_t i = 0; i < d.size(); i += 4) {
                if (i != 0)
                    out.Add(", ");
                out.IPv4(d.data() + i);
            }
            return;
        }
        break;
    case 51:
    case 58:
    case 59:
        if (d.size() == 4) {
            out.Decimal(LoadBe32(d.data())).Add(" s");
            return;
        }
        break;
    case 57:
        if (d.size() == 2) {
            out.Decimal(LoadBe16(d.data()));
            return;
        }
        break;
    case 12:
    case 15:
    case 56:
    case 60:
        out.Add('"').Escaped(d.data(), d.size()).Add('"');
        return;
    case 55:
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (i != 0)
                out.Add(", ");
            out.Decimal(d.data()[i]);
        }
        return;
    case 61:
        if (d.size() == 7 && d.data()[0] == 1) {
            out.Add("hardware ").HardwareAddress(d.data() + 1, 6);
            return;
        }
        break;
    default:
        break;
    }
    out.HexBytes(d.data(), d.size());
}

} // namespace

void AppendDhcpInfo(const DhcpMessage& dhcp, TextSink& line) {
    std::string_view name = DhcpMessageTypeName(dhcp.messageType);
    if (dhcp.messageType == 0)
        line.Add(dhcp.op == 2 ? "BOOTP Reply" : "BOOTP Request");
    else if (name.empty())
        line.Add("DHCP type ").Decimal(dhcp.messageType);
    else
        line.Add("DHCP ").Add(name);
    if (const std::uint8_t* address = SubjectAddress(dhcp))
        line.Add(' ').IPv4(address);
    line.Add(dhcp.op == 2 ? " to " : " from ");
    line.HardwareAddress(dhcp.clientHardware, dhcp.clientHardwareLength);
    if (dhcp.status != AppStatus::Complete)
        line.Add(" [truncated]");
}

void AppendDhcpDetails(ByteView message, const DhcpMessage& dhcp, DetailLines& lines) {
    Line line;
    lines.Append(dhcp.hasCookie || dhcp.status != AppStatus::Complete ? "DHCP Message:"
                                                                      : "BOOTP Message:");
    line.Add("   Op: ").Decimal(dhcp.op).Add(dhcp.op == 1   ? " (request)"
                                             : dhcp.op == 2 ? " (reply)"
                                                            : "");
    lines.Append(line.View());
    line.Clear();
    line.Add("   Hardware: type ")
        .Decimal(dhcp.hardwareType)
        .Add(", length ")
        .Decimal(dhcp.hardwareLength);
    line.Add(", hops ").Decimal(dhcp.hops);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Transaction id: 0x").Hex(dhcp.transactionId, 8);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Seconds: ").Decimal(dhcp.seconds).Add("   Flags: 0x").Hex(dhcp.flags, 4);
    if ((dhcp.flags & 0x8000) != 0)
        line.Add(" (broadcast)");
    lines.Append(line.View());
    AppendAddressLine(lines, "   Client address: ", dhcp.clientAddress);
    AppendAddressLine(lines, "   Your address: ", dhcp.yourAddress);
    AppendAddressLine(lines, "   Server address: ", dhcp.serverAddress);
    AppendAddressLine(lines, "   Relay address: ", dhcp.relayAddress);
    line.Clear();
    line.Add("   Client hardware: ")
        .HardwareAddress(dhcp.clientHardware, dhcp.clientHardwareLength);
    lines.Append(line.View());
    if (!dhcp.hasCookie) {
        if (dhcp.status == AppStatus::Cut) {
            line.Clear();
            line.Add("   Truncated: the message is cut at byte ").Decimal(dhcp.problemOffset);
            lines.Append(line.View());
        }
        return;
    }

    DhcpOptionCursor cursor(message);
    DhcpOption option;
    while (cursor.Next(option)) {
        line.Clear();
        line.Add("   Option ").Decimal(option.code);
        std::string_view name = DhcpOptionName(option.code);
        if (!name.empty())
            line.Add(" (").Add(name).Add(")");
        line.Add(": ");
        AppendOptionData(line, option);
        lines.Append(line.View());
    }
    if (cursor.Status() == AppStatus::Cut) {
        line.Clear();
        line.Add("   Truncated: the message is cut at byte ").Decimal(cursor.ProblemOffset());
        lines.Append(line.View());
    }
}

} // namespace quillet
