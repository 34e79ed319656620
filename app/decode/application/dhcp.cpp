#include "app/decode/application/dhcp.h"

#include <cstring>

namespace quillet {
namespace {

constexpr std::uint8_t kCookie[4] = {99, 130, 83, 99};
constexpr std::uint8_t kOptionPad = 0;
constexpr std::uint8_t kOptionEnd = 255;

} // namespace

bool DhcpOptionCursor::Next(DhcpOption& option) {
    if (sawEnd_ || status_ != AppStatus::Complete)
        return false;
    for (;;) {
        std::optional<std::uint8_t> code = message_.U8(offset_);
        if (!code)
            return false; // no end option: the bytes end where the options do
        if (*code == kOptionPad) {
            ++offset_;
            continue;
        }
        if (*code == kOptionEnd) {
            sawEnd_ = true;
            return false;
        }
        std::optional<std::uint8_t> length = message_.U8(offset_ + 1);
        if (!length || !message_.Has(offset_ + 2, *length)) {
            status_ = AppStatus::Cut;
            problemOffset_ = static_cast<std::uint32_t>(offset_);
            return false;
        }
        option.offset = static_cast<std::uint32_t>(offset_);
        option.code = *code;
        option.data = ByteView(message_.data() + offset_ + 2, *length);
        offset_ += 2u + *length;
        return true;
    }
}

bool ParseDhcp(ByteView message, DhcpMessage& out) {
    if (!message.Has(0, kDhcpFixedLength))
        return false;
    const std::uint8_t* p = message.data();
    out.status = AppStatus::Complete;
    out.problemOffset = 0;
    out.op = p[0];
    out.hardwareType = p[1];
    out.hardwareLength = p[2];
    out.hops = p[3];
    out.transactionId = LoadBe32(p + 4);
    out.seconds = LoadBe16(p + 8);
    out.flags = LoadBe16(p + 10);
    std::memcpy(out.clientAddress, p + 12, 4);
    std::memcpy(out.yourAddress, p + 16, 4);
    std::memcpy(out.serverAddress, p + 20, 4);
    std::memcpy(out.relayAddress, p + 24, 4);
    std::memcpy(out.clientHardware, p + 28, 16);
    out.clientHardwareLength = out.hardwareLength < 16 ? out.hardwareLength : 16;
    out.messageType = 0;
    out.hasRequestedAddress = false;
    out.hasServerId = false;
    out.hasLeaseTime = false;
    out.hostNameLength = 0;

    if (!message.Has(kDhcpFixedLength, 4)) {
        out.hasCookie = false;
        out.status = AppStatus::Cut;
        out.problemOffset = static_cast<std::uint32_t>(kDhcpFixedLength);
        return true;
    }
    out.hasCookie = std::memcmp(p + kDhcpFixedLength, kCookie, 4) == 0;
    if (!out.hasCookie)
        return true; // plain BOOTP: the vendor area is not options

    DhcpOptionCursor cursor(message);
    DhcpOption option;
    while (cursor.Next(option)) {
        const ByteView& d = option.data;
        switch (option.code) {
        case 53:
            if (d.size() == 1)
                out.messageType = d.data()[0];
            break;
        case 50:
            if (d.size() == 4) {
                out.hasRequestedAddress = true;
                std::memcpy(out.requestedAddress, d.data(), 4);
            }
            break;
        case 54:
            if (d.size() == 4) {
                out.hasServerId = true;
                std::memcpy(out.serverId, d.data(), 4);
            }
            break;
        case 51:
            if (d.size() == 4) {
                out.hasLeaseTime = true;
                out.leaseTime = LoadBe32(d.data());
            }
            break;
        case 12:
            // A length byte bounds the option, so it always fits.
            out.hostNameLength = static_cast<std::uint8_t>(d.size());
            std::memcpy(out.hostName, d.data(), d.size());
            break;
        default:
            break;
        }
    }
    if (cursor.Status() != AppStatus::Complete) {
        out.status = cursor.Status();
        out.problemOffset = cursor.ProblemOffset();
    }
    return true;
}

std::string_view DhcpMessageTypeName(std::uint8_t type) {
    static constexpr std::string_view kNames[] = {"",
                                                  "Discover",
                                                  "Offer",
                                                  "Request",
                                                  "Decline",
                                                  "ACK",
                                                  "NAK",
                                                  "Release",
                                                  "Inform",
                                                  "ForceRenew",
                                                  "LeaseQuery",
                                                  "LeaseUnassigned",
                                                  "LeaseUnknown",
                                                  "LeaseActive",
                                                  "BulkLeaseQuery",
                                                  "LeaseQueryDone",
                                                  "ActiveLeaseQuery",
                                                  "LeaseQueryStatus",
                                                  "TLS"};
    return type < std::size(kNames) ? kNames[type] : std::string_view();
}

std::string_view DhcpOptionName(std::uint8_t code) {
    switch (code) {
    case 1:
        return "Subnet mask";
    case 3:
        return "Router";
    case 6:
        return "Domain name server";
    case 12:
        return "Host name";
    case 15:
        return "Domain name";
    case 28:
        return "Broadcast address";
    case 42:
        return "NTP servers";
    case 43:
        return "Vendor specific";
    case 50:
        return "Requested address";
    case 51:
        return "Lease time";
    case 52:
        return "Option overload";
    case 53:
        return "Message type";
    case 54:
        return "Server identifier";
    case 55:
        return "Parameter request list";
    case 56:
        return "Message";
    case 57:
        return "Maximum message size";
    case 58:
        return "Renewal time";
    case 59:
        return "Rebinding time";
    case 60:
        return "Vendor class";
    case 61:
        return "Client identifier";
    case 81:
        return "Client FQDN";
    case 82:
        return "Relay agent information";
    case 119:
        return "Domain search";
    case 121:
        return "Classless static route";
    default:
        return {};
    }
}

} // namespace quillet
