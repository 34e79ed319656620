// Capture files as quillet-cli -r reads them: the reader and the rows and
// detail lines of every record it gives.

#include "app/decode/host_name_resolver.h"
#include "app/decode/protocol_names.h"
#include "cli/capture_file_reader.h"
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
    static const bool quiet = [] {
        quillet::SetHostNameResolver(
            [](const std::uint8_t*) -> std::optional<std::string> { return std::nullopt; });
        quillet::BuildProtocolNames();
        return true;
    }();
    (void)quiet;
    std::string error;
    auto reader = CaptureFileReader::Open({data, size}, &error);
    if (!reader)
        return 0;
    OutputBuffer out(sink);
    RowTexts row;
    std::uint32_t number = 0;
    while (auto rec = reader->Next())
        PrintPacket(out, number++, rec->header, rec->captured, true, row);
    return 0;
}
