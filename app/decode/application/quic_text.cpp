#include "app/decode/application/quic_text.h"

#include "app/decode/application/text_builder.h"

namespace quillet {
namespace {

using app_detail::FixedLine;
using app_detail::TextSink;

using Line = FixedLine<kQuicLineCapacity>;

void AppendVersion(TextSink& out, std::uint32_t version) {
    if (version == kQuicVersion1)
        out.Add("v1");
    else if (version == kQuicVersion2)
        out.Add("v2");
    else if ((version & 0xffffff00) == 0xff000000)
        out.Add("draft-").Decimal(version & 0xff);
    else
        out.Add("0x").Hex(version, 8);
}

void AppendId(TextSink& out, const std::uint8_t* id, std::uint8_t length) {
    if (length == 0)
        out.Add("(empty)");
    else
        out.HexBytes(id, length);
}

} // namespace

void AppendQuicInfo(const QuicMessage& quic, TextSink& line) {
    line.Add("QUIC");
    for (std::size_t i = 0; i < quic.packetCount; ++i)
        line.Add(i == 0 ? " " : ", ").Add(QuicPacketTypeName(quic.packets[i].type));
    const QuicPacket& first = quic.packets[0];
    if (first.type != QuicPacketType::Short && first.type != QuicPacketType::VersionNegotiation &&
        first.version != 0) {
        line.Add(' ');
        AppendVersion(line, first.version);
    }
    if (first.hasIds) {
        line.Add(" dcid ");
        AppendId(line, first.destinationId, first.destinationIdLength);
        if (first.sourceIdLength != 0) {
            line.Add(" scid ");
            AppendId(line, first.sourceId, first.sourceIdLength);
        }
    }
    if (quic.status != AppStatus::Complete && quic.packetCount == 1)
        line.Add(quic.status == AppStatus::Cut ? " [truncated]" : " [malformed]");
}

void AppendQuicDetails(const QuicMessage& quic, DetailLines& lines) {
    Line line;
    for (std::size_t i = 0; i < quic.packetCount; ++i) {
        const QuicPacket& packet = quic.packets[i];
        const bool shortHeader = packet.type == QuicPacketType::Short;
        lines.Append(shortHeader ? "QUIC Short Header:" : "QUIC Long Header:");
        line.Clear();
        line.Add("   First byte: 0x").Hex(packet.firstByte, 2);
        line.Add(" (").Add(QuicPacketTypeName(packet.type)).Add(')');
        lines.Append(line.View());
        if (shortHeader) {
            lines.Append("   Protected: connection id length known only to the endpoints");
            continue;
        }
        line.Clear();
        line.Add("   Version: 0x").Hex(packet.version, 8).Add(" (");
        if (packet.version == 0)
            line.Add("negotiation");
        else
            AppendVersion(line, packet.version);
        line.Add(')');
        lines.Append(line.View());
        if (!packet.hasIds)
            continue;
        line.Clear();
        line.Add("   Destination connection id: ");
        AppendId(line, packet.destinationId, packet.destinationIdLength);
        lines.Append(line.View());
        line.Clear();
        line.Add("   Source connection id: ");
        AppendId(line, packet.sourceId, packet.sourceIdLength);
        lines.Append(line.View());
        if (packet.type == QuicPacketType::Initial) {
            line.Clear();
            line.Add("   Token length: ").Decimal(packet.tokenLength);
            lines.Append(line.View());
        }
        if (packet.hasLength) {
            line.Clear();
            line.Add("   Length: ").Decimal(packet.length);
            lines.Append(line.View());
        }
        if (packet.type == QuicPacketType::VersionNegotiation) {
            line.Clear();
            line.Add("   Versions offered:");
            for (std::size_t v = 0; v < quic.offeredVersionCount; ++v) {
                line.Add(' ');
                AppendVersion(line, quic.offeredVersions[v]);
            }
            if (quic.offeredVersionTotal > quic.offeredVersionCount)
                line.Add(" and ")
                    .Decimal(quic.offeredVersionTotal - quic.offeredVersionCount)
                    .Add(" more");
            lines.Append(line.View());
        }
    }
    if (quic.morePackets)
        lines.Append("   More packets follow");
    if (quic.status != AppStatus::Complete) {
        line.Clear();
        if (quic.status == AppStatus::Cut)
            line.Add("   Truncated: the datagram is cut at byte ").Decimal(quic.problemOffset);
        else
            line.Add("   Malformed: a connection id longer than 20 bytes (byte ")
                .Decimal(quic.problemOffset)
                .Add(')');
        lines.Append(line.View());
    }
}

} // namespace quillet
