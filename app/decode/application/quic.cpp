#include "app/decode/application/quic.h"

#include "app/decode/application/wire_reader.h"

#include <cstring>

namespace quillet {
namespace {

using app_detail::WireReader;

constexpr std::uint8_t kLongHeaderBit = 0x80;

// Drafts 29 to 34 of what became version 1 went on the wire as 0xff0000xx.
bool IsDraftVersion(std::uint32_t version) {
    return version >= 0xff00001d && version <= 0xff000022;
}

bool IsKnownVersion(std::uint32_t version) {
    return version == kQuicVersion1 || version == kQuicVersion2 || IsDraftVersion(version);
}

QuicPacketType LongType(std::uint32_t version, std::uint8_t firstByte) {
    std::uint8_t bits = (firstByte >> 4) & 3;
    if (version == kQuicVersion2) {
        // Version 2 moved the types round by one.
        constexpr QuicPacketType kTypes[] = {QuicPacketType::Retry, QuicPacketType::Initial,
                                             QuicPacketType::ZeroRtt, QuicPacketType::Handshake};
        return kTypes[bits];
    }
    constexpr QuicPacketType kTypes[] = {QuicPacketType::Initial, QuicPacketType::ZeroRtt,
                                         QuicPacketType::Handshake, QuicPacketType::Retry};
    return kTypes[bits];
}

void KeepId(ByteView id, std::uint8_t* buffer, std::uint8_t& length) {
    std::size_t n = id.size() < kQuicConnectionIdCapacity ? id.size() : kQuicConnectionIdCapacity;
    std::memcpy(buffer, id.data(), n);
    length = static_cast<std::uint8_t>(n);
}

// Reads one packet at `offset`; returns where the next coalesced packet
// starts (0: none follows, or it cannot be known).
std::size_t ParsePacket(ByteView datagram, std::size_t offset, QuicPacket& packet,
                        QuicMessage& out) {
    WireReader r(datagram, offset);
    packet.offset = static_cast<std::uint32_t>(offset);
    packet.firstByte = r.U8();
    packet.version = 0;
    packet.hasIds = false;
    packet.destinationIdLength = 0;
    packet.sourceIdLength = 0;
    packet.tokenLength = 0;
    packet.hasLength = false;
    packet.length = 0;
    if ((packet.firstByte & kLongHeaderBit) == 0) {
        packet.type = QuicPacketType::Short;
        return 0;
    }
    auto cut = [&out, &r]() {
        out.status = AppStatus::Cut;
        out.problemOffset = static_cast<std::uint32_t>(r.Offset());
        return std::size_t{0};
    };
    packet.version = r.U32();
    if (!r.Ok()) {
        packet.type = QuicPacketType::Unknown;
        return cut();
    }
    const bool known = IsKnownVersion(packet.version);
    packet.type = packet.version == 0 ? QuicPacketType::VersionNegotiation
                  : known             ? LongType(packet.version, packet.firstByte)
                                      : QuicPacketType::Unknown;
    // The connection ids are part of every version's long header.
    std::uint8_t dcidLength = r.U8();
    ByteView dcid = r.Bytes(dcidLength);
    std::uint8_t scidLength = r.U8();
    ByteView scid = r.Bytes(scidLength);
    if (!r.Ok())
        return cut();
    packet.hasIds = true;
    KeepId(dcid, packet.destinationId, packet.destinationIdLength);
    KeepId(scid, packet.sourceId, packet.sourceIdLength);
    if (packet.type == QuicPacketType::VersionNegotiation) {
        out.offeredVersionTotal = static_cast<std::uint32_t>(r.Remaining() / 4);
        while (r.Remaining() >= 4) {
            std::uint32_t v = r.U32();
            if (out.offeredVersionCount < kQuicMaxOfferedVersions)
                out.offeredVersions[out.offeredVersionCount++] = v;
        }
        return 0;
    }
    if (!known)
        return 0;
    if (dcidLength > kQuicConnectionIdCapacity || scidLength > kQuicConnectionIdCapacity) {
        out.status = AppStatus::Malformed;
        out.problemOffset = static_cast<std::uint32_t>(offset + 5);
        return 0;
    }
    if (packet.type == QuicPacketType::Retry)
        return 0; // a token and an integrity tag fill the rest
    if (packet.type == QuicPacketType::Initial) {
        packet.tokenLength = r.VarInt();
        r.Skip(static_cast<std::size_t>(packet.tokenLength));
    }
    std::uint64_t length = r.VarInt();
    if (!r.Ok())
        return cut();
    packet.hasLength = true;
    packet.length = length;
    if (length > r.Remaining()) {
        out.status = AppStatus::Cut;
        out.problemOffset = static_cast<std::uint32_t>(r.Offset());
        return 0;
    }
    std::size_t next = r.Offset() + static_cast<std::size_t>(length);
    return next < datagram.size() ? next : 0;
}

} // namespace

bool LooksLikeQuicLongHeader(ByteView datagram) {
    if (!datagram.Has(0, 6))
        return false;
    const std::uint8_t* p = datagram.data();
    // The fixed bit (0x40) is set in every version-1 and version-2 packet.
    if ((p[0] & 0xc0) != 0xc0 || !IsKnownVersion(LoadBe32(p + 1)))
        return false;
    return p[5] <= kQuicConnectionIdCapacity;
}

bool ParseQuic(ByteView datagram, QuicMessage& out) {
    if (datagram.size() == 0)
        return false;
    out.status = AppStatus::Complete;
    out.problemOffset = 0;
    out.packetCount = 0;
    out.morePackets = false;
    out.offeredVersionCount = 0;
    out.offeredVersionTotal = 0;
    std::size_t offset = 0;
    do {
        if (out.packetCount == kQuicMaxPackets) {
            out.morePackets = true;
            break;
        }
        QuicPacket& packet = out.packets[out.packetCount++];
        offset = ParsePacket(datagram, offset, packet, out);
        // Padding after the last packet is zeros; a packet has its form or
        // fixed bit set.
        if (offset != 0 && (datagram.data()[offset] & 0xc0) == 0)
            break;
    } while (offset != 0 && out.status == AppStatus::Complete);
    return true;
}

std::string_view QuicPacketTypeName(QuicPacketType type) {
    switch (type) {
    case QuicPacketType::Initial:
        return "Initial";
    case QuicPacketType::ZeroRtt:
        return "0-RTT";
    case QuicPacketType::Handshake:
        return "Handshake";
    case QuicPacketType::Retry:
        return "Retry";
    case QuicPacketType::VersionNegotiation:
        return "Version Negotiation";
    case QuicPacketType::Short:
        return "Short Header";
    case QuicPacketType::Unknown:
        break;
    }
    return "Long Header";
}

} // namespace quillet
