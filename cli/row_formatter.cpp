#include "cli/row_formatter.h"

#include "app/decode/format_packet_details.h"
#include "app/decode/time_text.h"
#include "cli/decimal_text.h"
#include "cli/packet_dump_text.h"

namespace quillet::cli {
namespace {

// "%5u  ", as the capture tools number their rows.
void AppendRowNumber(std::string& out, std::uint32_t n) {
    const std::size_t before = out.size();
    AppendDecimal(out, n);
    const std::size_t width = out.size() - before;
    if (width < 5)
        out.insert(before, 5 - width, ' ');
    out += "  ";
}

} // namespace

RowFormatter::RowFormatter(const CliOptions& o)
    : rows_(o.rows), level_(o.decode), numbers_(o.packetNumbers), linkHeader_(o.linkHeader),
      quiet_(o.quiet), details_(o.ShowsDetails()), hex_(o.hex), hexAscii_(o.hexAscii),
      ascii_(o.ascii), stamp_(o.timeStamp), time_(o.timeStamp, o.nano) {}

void RowFormatter::AppendClassicRow(std::string& out, const ShownPacket& p) {
    AppendDecimal(out, p.number);
    out.push_back('\t');
    out.append(p.summary);
    out.push_back('\t');
    out.append(p.addresses);
    if (level_ == DecodeLevel::Full) {
        out.push_back('\t');
        out.append(p.info);
    }
    out.push_back('\n');
}

void RowFormatter::AppendTimeRow(std::string& out, const ShownPacket& p) {
    if (numbers_)
        AppendRowNumber(out, p.number + 1);
    if (stamp_ != TimeStamp::Omitted) {
        time_.Append(out, p.time);
        out.push_back(' ');
    }
    if (linkHeader_ && !p.addresses.empty()) {
        out.append(p.addresses);
        out += ", ";
    }
    out.append(p.summary);
    if (!quiet_ && !p.info.empty()) {
        out += ": ";
        out.append(p.info);
    }
    out.push_back('\n');
}

void RowFormatter::Append(std::string& out, const ShownPacket& p) {
    if (rows_ == RowStyle::Classic)
        AppendClassicRow(out, p);
    else
        AppendTimeRow(out, p);
    if (details_) {
        CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(p.time.seconds);
        header.microseconds = p.time.nanoseconds / 1000;
        header.capturedLength = static_cast<std::uint32_t>(p.captured.size());
        header.wireLength = p.wireLength;
        header.link = p.link;
        lines_.Clear();
        FormatPacketDetails(header, ByteView(p.captured), lines_, LocalZoneOffset(), level_);
        for (const std::string& line : lines_) {
            out.push_back('\t');
            out.append(line);
            out.push_back('\n');
        }
    }
    if (hex_ == 0 && hexAscii_ == 0 && !ascii_)
        return;
    // One link-level header left out, unless -xx or -XX asks for it.
    const bool whole = hex_ > 1 || hexAscii_ > 1;
    const auto bytes = whole ? p.captured : p.captured.subspan(LinkHeaderLength(p.captured));
    if (hexAscii_ > 0)
        AppendPacketDump(out, bytes, DumpForm::HexAndText);
    else if (hex_ > 0)
        AppendPacketDump(out, bytes, DumpForm::Hex);
    else
        AppendPacketDump(out, bytes, DumpForm::Text);
}

} // namespace quillet::cli
