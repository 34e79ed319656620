#include "app/decode/format_packet_row.h"

#include "app/decode/address_text.h"
#include "app/decode/decode_context.h"
#include "app/decode/ethernet.h"
#include "app/decode/full_frame.h"
#include "app/decode/network_layer.h"

#include <algorithm>
#include <cstring>

namespace quillet {
namespace {

constexpr std::size_t kMacBytes = 12;

// "src > dst" into `out` (room for two 17-character addresses and " > ").
std::size_t MacText(const std::uint8_t* frame, char* out) {
    std::string_view source = HardwareAddressText(frame + 6);
    std::string_view destination = HardwareAddressText(frame);
    std::memcpy(out, source.data(), source.size());
    std::memcpy(out + source.size(), " > ", 3);
    std::memcpy(out + source.size() + 3, destination.data(), destination.size());
    return source.size() + 3 + destination.size();
}

} // namespace

void FormatPacketRow(const CaptureRecordHeader& header, ByteView captured, PacketRow& row,
                     PacketStatistics* counters) {
    std::size_t capturedLength = std::min<std::size_t>(header.capturedLength, captured.size());
    ByteView frame(captured.data(), capturedLength);
    char mac[64];
    if (capturedLength < kEthernetHeaderLength) {
        // No Ethernet type to dispatch on: the addresses when both are there,
        // and the detail listing's own words for what is missing.
        std::size_t n = capturedLength >= kMacBytes ? MacText(frame.data(), mac) : 0;
        row.SetColumnText(kMacColumn, std::string_view(mac, n));
        row.SetColumnText(kSummaryColumn, "Ether header truncated");
        return;
    }
    std::string_view macText(mac, MacText(frame.data(), mac));
    row.SetColumnText(kMacColumn, macText);

    DecodeContext ctx;
    ctx.frame = frame;
    ctx.mode = DecodeMode::Summary;
    ctx.row = &row;
    ctx.counters = counters;
    ctx.Count(TrafficCounter::Ethernet);
    std::uint32_t length =
        header.wireLength >= kEthernetHeaderLength ? header.wireLength - kEthernetHeaderLength : 0;
    bool ok = DecodeNetworkLayer(
        ctx, LoadBe16(frame.data() + 12), frame.From(kEthernetHeaderLength), length,
        static_cast<std::uint32_t>(capturedLength - kEthernetHeaderLength));
    if (!ok)
        row.SetColumnText(kSummaryColumn, macText);
}

void FormatPacketRowFromRecord(ByteView record, PacketRow& row, PacketStatistics* counters) {
    FormatPacketRowFromRecord(record, row, counters, DecodeLevel::Classic);
}

void FormatPacketRow(const CaptureRecordHeader& header, ByteView captured, PacketRow& row,
                     PacketStatistics* counters, DecodeLevel level) {
    if (level == DecodeLevel::Classic) {
        FormatPacketRow(header, captured, row, counters);
        return;
    }
    const std::size_t capturedLength =
        std::min<std::size_t>(header.capturedLength, captured.size());
    decode_detail::FormatFullRow(header, ByteView(captured.data(), capturedLength), row, counters);
}

void FormatPacketRowFromRecord(ByteView record, PacketRow& row, PacketStatistics* counters,
                               DecodeLevel level) {
    if (record.size() < kCaptureRecordHeaderSize)
        return;
    CaptureRecordHeader header = LoadCaptureRecordHeader(record.data());
    if (header.headerLength < 18 || header.headerLength > record.size())
        return;
    FormatPacketRow(header, record.From(header.headerLength), row, counters, level);
}

} // namespace quillet
