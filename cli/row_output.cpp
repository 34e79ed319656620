#include "cli/row_output.h"

#include "app/capture/text_convert.h"
#include "app/decode/detail_lines.h"
#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/time_text.h"

namespace quillet::cli {

void OutputBuffer::AppendNumber(std::uint32_t n) {
    // Written from the end of a small buffer, then appended at once.
    char digits[10];
    char* start = digits + sizeof digits;
    do {
        *--start = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    text_.append(start, static_cast<std::size_t>(digits + sizeof digits - start));
}

void OutputBuffer::AppendAnsi(std::u16string_view s) {
    quillet::AppendAnsi(text_, s);
    if (flushWhenFull_ && Full())
        Flush();
}

bool OutputBuffer::Flush() {
    if (!text_.empty()) {
        if (std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size())
            failed_ = true;
        text_.clear();
    }
    if (std::fflush(out_) != 0)
        failed_ = true;
    return !failed_;
}

void RowTexts::SetColumnText(int column, std::string_view text) {
    if (column == kSummaryColumn)
        summary.assign(text);
    else if (column == kMacColumn)
        mac.assign(text);
    else if (column == kInfoColumn)
        info.assign(text);
}

void PrintPacket(OutputBuffer& out, std::uint32_t number, const CaptureRecordHeader& header,
                 std::span<const std::uint8_t> captured, bool details, DecodeLevel level,
                 RowTexts& row) {
    row.Clear();
    FormatPacketRow(header, ByteView(captured), row, &TrafficCounters(), level);
    out.AppendNumber(number);
    out.Append('\t');
    out.Append(row.summary);
    out.Append('\t');
    out.Append(row.mac);
    if (level == DecodeLevel::Full) {
        out.Append('\t');
        out.Append(row.info);
    }
    out.Append('\n');
    if (details) {
        row.details.Clear();
        FormatPacketDetails(header, ByteView(captured), row.details, LocalZoneOffset(), level);
        for (const std::string& line : row.details) {
            out.Append('\t');
            out.Line(line);
        }
    }
}

} // namespace quillet::cli
