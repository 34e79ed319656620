#pragma once

// DHCPv4 (and plain BOOTP) messages: the fixed part and the options that say
// what the message is for.

#include "app/decode/application/app_status.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

// op through file: everything before the magic cookie.
inline constexpr std::size_t kDhcpFixedLength = 236;
inline constexpr std::size_t kDhcpOptionsOffset = 240;
inline constexpr std::size_t kDhcpHostNameCapacity = 255;

struct DhcpMessage {
    AppStatus status;
    std::uint32_t problemOffset;
    std::uint8_t op; // 1 request (client to server), 2 reply
    std::uint8_t hardwareType;
    std::uint8_t hardwareLength;
    std::uint8_t hops;
    std::uint32_t transactionId;
    std::uint16_t seconds;
    std::uint16_t flags;
    std::uint8_t clientAddress[4];
    std::uint8_t yourAddress[4];
    std::uint8_t serverAddress[4];
    std::uint8_t relayAddress[4];
    std::uint8_t clientHardware[16];
    std::uint8_t clientHardwareLength; // the hardware length, at most 16
    bool hasCookie;                    // a DHCP message, not plain BOOTP
    std::uint8_t messageType;          // option 53; 0 when absent
    bool hasRequestedAddress;          // option 50
    std::uint8_t requestedAddress[4];
    bool hasServerId; // option 54
    std::uint8_t serverId[4];
    bool hasLeaseTime; // option 51
    std::uint32_t leaseTime;
    std::uint8_t hostNameLength; // option 12, raw bytes
    std::uint8_t hostName[kDhcpHostNameCapacity];
};

// Fails when the 236-byte fixed part is not captured. The options are walked
// to the end option or the end of the bytes; a cut or lying option length
// sets the status.
bool ParseDhcp(ByteView message, DhcpMessage& out);

struct DhcpOption {
    std::uint32_t offset; // of the code byte
    std::uint8_t code;
    ByteView data;
};

// The options one by one, pad options skipped; Next() fails at the end option,
// at the end of the bytes, or at an option whose length runs past them
// (status() then is Cut).
class DhcpOptionCursor {
public:
    explicit DhcpOptionCursor(ByteView message) : message_(message) {}
    bool Next(DhcpOption& option);
    [[nodiscard]] AppStatus Status() const { return status_; }
    [[nodiscard]] std::uint32_t ProblemOffset() const { return problemOffset_; }
    [[nodiscard]] bool SawEnd() const { return sawEnd_; }

private:
    ByteView message_;
    std::size_t offset_ = kDhcpOptionsOffset;
    AppStatus status_ = AppStatus::Complete;
    std::uint32_t problemOffset_ = 0;
    bool sawEnd_ = false;
};

// "Discover", "Offer", ...; empty for an unnamed type.
std::string_view DhcpMessageTypeName(std::uint8_t type);
// "Subnet mask", "Router", ...; empty for an unnamed option.
std::string_view DhcpOptionName(std::uint8_t code);

} // namespace quillet
