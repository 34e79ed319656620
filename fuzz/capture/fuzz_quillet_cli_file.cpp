// Capture files as quillet-cli -r reads them: the reader and the rows and
// detail lines of every record it gives.

#include "app/decode/host_name_resolver.h"
#include "app/decode/protocol_names.h"
#include "cli/row_output.h"
#include "capfile/capture_file_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::cli;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    // Detail lines may look host names up; random addresses must not reach
    // the network.
    static const bool quiet = [] {
        quillet::SetHostNameResolver(
            [](const std::uint8_t*) -> std::optional<std::string> { return std::nullopt; });
        quillet::BuildProtocolNames();
        return true;
    }();
    (void)quiet;
    auto reader = quillet::capfile::CaptureFileReader::FromBytes({data, size});
    OutputBuffer out(sink);
    RowTexts row;
    std::uint32_t number = 0;
    quillet::capfile::Packet p;
    while (reader.Next(&p) == quillet::capfile::ReadStatus::kPacket) {
        quillet::CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(p.seconds);
        header.microseconds = p.microseconds();
        header.capturedLength = p.capturedLength();
        header.wireLength = p.wireLength;
        PrintPacket(out, number++, header, p.bytes, true, row);
    }
    return 0;
}
