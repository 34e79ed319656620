// Capture files as quillet-cli -r reads them: the reader, and the rows with
// their detail lines and dumps, the JSON objects and the field lines of
// every record it gives.

#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "app/decode/protocol_names.h"
#include "capfile/capture_file_reader.h"
#include "cli/fields/field_formatters.h"
#include "cli/row_formatter.h"
#include "cli/row_output.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::cli;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    // Detail lines may look host names up; random addresses must not reach
    // the network.
    static const bool kQuiet = [] {
        quillet::SetHostNameResolver(
            [](const std::uint8_t*) -> std::optional<std::string> { return std::nullopt; });
        quillet::BuildProtocolNames();
        return true;
    }();
    (void)kQuiet;
    static CliOptions options = [] {
        CliOptions o;
        o.verbose = 1;
        o.hexAscii = 1;
        o.linkHeader = true;
        return o;
    }();
    auto reader = quillet::capfile::CaptureFileReader::FromBytes({data, size});
    RowFormatter rows(options);
    JsonFormatter json(false);
    FieldListFormatter csv(DefaultCsvFields(), true, true);
    std::string text;
    RowTexts row;
    std::uint32_t number = 0;
    quillet::capfile::Packet p;
    while (reader.Next(&p) == quillet::capfile::ReadStatus::Packet) {
        quillet::CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(p.seconds);
        header.microseconds = p.Microseconds();
        header.capturedLength = p.CapturedLength();
        header.wireLength = p.wireLength;
        row.Clear();
        quillet::FormatPacketRow(header, quillet::ByteView(p.bytes), row,
                                 &quillet::TrafficCounters(), quillet::DecodeLevel::Full);
        ShownPacket shown;
        shown.number = number++;
        shown.time = {p.seconds, p.nanoseconds};
        shown.wireLength = p.wireLength;
        shown.captured = p.bytes;
        shown.summary = row.summary;
        shown.addresses = row.mac;
        shown.info = row.info;
        text.clear();
        rows.Append(text, shown);
        json.Append(text, shown);
        csv.Append(text, shown);
        std::fwrite(text.data(), 1, text.size(), sink);
    }
    return 0;
}
