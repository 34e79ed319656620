#include "app/decode/format_packet_details.h"

#include "app/decode/decode_context.h"
#include "app/decode/ethernet.h"
#include "app/decode/full_frame.h"
#include "app/decode/time_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace quillet {

void FormatPacketDetails(ByteView record, DetailLines& lines) {
    FormatPacketDetails(record, lines, DecodeLevel::Classic);
}

void FormatPacketDetails(ByteView record, DetailLines& lines, DecodeLevel level) {
    // The header's fields end at offset 18; the captured bytes follow the
    // header length given in the record itself.
    constexpr std::size_t kHeaderFields = 18;
    if (record.size() < kHeaderFields) {
        lines.Append(std::string_view("Packet record truncated"));
        return;
    }
    // The link kind (bytes 18-19) is read when the record holds it.
    std::uint8_t header[kCaptureRecordHeaderSize] = {};
    std::copy_n(record.data(), std::min<std::size_t>(record.size(), kCaptureRecordHeaderSize),
                header);
    CaptureRecordHeader h = LoadCaptureRecordHeader(header);
    if (h.headerLength < kHeaderFields || h.headerLength > record.size()) {
        lines.Append(std::string_view("Packet record truncated"));
        return;
    }
    FormatPacketDetails(h, record.From(h.headerLength), lines, LocalZoneOffset(), level);
}

void FormatPacketDetails(const CaptureRecordHeader& header, ByteView captured, DetailLines& lines) {
    FormatPacketDetails(header, captured, lines, LocalZoneOffset());
}

void FormatPacketDetails(const CaptureRecordHeader& header, ByteView captured, DetailLines& lines,
                         std::int64_t zoneOffset) {
    FormatPacketDetails(header, captured, lines, zoneOffset, DecodeLevel::Classic);
}

void FormatPacketDetails(const CaptureRecordHeader& header, ByteView captured, DetailLines& lines,
                         std::int64_t zoneOffset, DecodeLevel level) {
    std::size_t capturedLength = std::min<std::size_t>(header.capturedLength, captured.size());
    char time[kTimeOfDayTextSize];
    const std::size_t timeLength =
        FormatTimeOfDay(header.seconds, header.microseconds, zoneOffset, time);
    char length[24];
    const auto end = std::to_chars(length, length + sizeof length, capturedLength).ptr;
    lines.AppendJoined("Packet Time: ", std::string_view(time, timeLength),
                       " Len: ", std::string_view(length, static_cast<std::size_t>(end - length)));

    DecodeContext ctx;
    ctx.mode = DecodeMode::Detail;
    ctx.lines = &lines;
    const ByteView frame(captured.data(), capturedLength);
    if (level == DecodeLevel::Classic)
        DecodeEthernet(ctx, frame, header.wireLength);
    else
        decode_detail::FormatFullDetails(ctx, header.link, frame, header.wireLength);
}

} // namespace quillet
