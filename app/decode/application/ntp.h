#pragma once

// NTP messages: the first byte (leap indicator, version, mode), and for the
// time modes the 48-byte header with its four timestamps.

#include "app/decode/application/app_status.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

inline constexpr std::size_t kNtpHeaderLength = 48;
inline constexpr std::uint8_t kNtpModeControl = 6;
inline constexpr std::uint8_t kNtpModePrivate = 7;

struct NtpMessage {
    AppStatus status; // Cut: a time mode's 48 bytes are not all captured
    std::uint8_t leap;
    std::uint8_t version;
    std::uint8_t mode;
    bool hasHeader; // the fields below were read
    std::uint8_t stratum;
    std::int8_t poll;
    std::int8_t precision;
    std::uint32_t rootDelay;      // 16.16 seconds
    std::uint32_t rootDispersion; // 16.16 seconds
    std::uint8_t referenceId[4];
    std::uint64_t referenceTime; // 32.32 seconds since 1900 (or the era the value says)
    std::uint64_t originTime;
    std::uint64_t receiveTime;
    std::uint64_t transmitTime;
};

// Fails for an empty message.
bool ParseNtp(ByteView message, NtpMessage& out);

// "client", "server", ...
std::string_view NtpModeName(std::uint8_t mode);

} // namespace quillet
