#pragma once

// QUIC packets as the version-independent header shows them: the long
// header's version and connection ids (and, for versions 1 and 2, the packet
// type, token and length), the short header's first byte, and the versions a
// Version Negotiation packet offers. Everything after the header is
// protected and not read.

#include "app/decode/application/app_status.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

inline constexpr std::size_t kQuicMaxPackets = 4; // coalesced in one datagram
inline constexpr std::size_t kQuicConnectionIdCapacity = 20;
inline constexpr std::size_t kQuicMaxOfferedVersions = 8;
inline constexpr std::uint32_t kQuicVersion1 = 0x00000001;
inline constexpr std::uint32_t kQuicVersion2 = 0x6b3343cf;

enum class QuicPacketType : std::uint8_t {
    Initial,
    ZeroRtt,
    Handshake,
    Retry,
    VersionNegotiation,
    Short,   // 1-RTT, or anything with the header form bit clear
    Unknown, // a long header of a version not known here
};

struct QuicPacket {
    std::uint32_t offset; // in the datagram
    std::uint8_t firstByte;
    QuicPacketType type;
    std::uint32_t version; // long headers
    bool hasIds;           // both connection ids were read
    std::uint8_t destinationIdLength;
    std::uint8_t destinationId[kQuicConnectionIdCapacity];
    std::uint8_t sourceIdLength;
    std::uint8_t sourceId[kQuicConnectionIdCapacity];
    std::uint64_t tokenLength; // Initial
    bool hasLength;            // Initial, 0-RTT, Handshake: the rest's length is known
    std::uint64_t length;
};

struct QuicMessage {
    AppStatus status; // of the last packet walked
    std::uint32_t problemOffset;
    std::uint8_t packetCount;
    QuicPacket packets[kQuicMaxPackets];
    bool morePackets;
    std::uint8_t offeredVersionCount; // Version Negotiation
    std::uint32_t offeredVersions[kQuicMaxOfferedVersions];
    std::uint32_t offeredVersionTotal;
};

// True for a long header of a QUIC version known here (1, 2 and the drafts
// that came before them) with connection ids of the lengths they allow: what
// a datagram on any port must show to be taken for QUIC.
bool LooksLikeQuicLongHeader(ByteView datagram);

// Fails for an empty datagram. Long-header packets coalesced in the datagram
// are walked by their length fields.
bool ParseQuic(ByteView datagram, QuicMessage& out);

std::string_view QuicPacketTypeName(QuicPacketType type);

} // namespace quillet
