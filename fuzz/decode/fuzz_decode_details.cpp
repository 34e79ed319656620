// FormatPacketDetails on arbitrary frames with arbitrary captured and wire
// lengths, and on arbitrary stored records (header length included).

#include "app/decode/format_packet_details.h"
#include "app/decode/protocol_names.h"
#include "fuzz/decode/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillet::SetHostNameResolver(&quillet::fuzz::FuzzResolver);
    quillet::BuildProtocolNames();
    setenv("TZ", "UTC0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    quillet::DetailLines lines;
    if ((data[0] & 1) != 0) {
        // The rest is a stored record: header, then captured bytes.
        quillet::FormatPacketDetails(quillet::ByteView(data + 1, size - 1), lines);
        return 0;
    }
    std::optional<quillet::fuzz::FuzzFrame> frame =
        quillet::fuzz::ReadFuzzFrame(data + 1, size - 1);
    if (!frame)
        return 0;
    frame->header.seconds = 1766000000;
    quillet::FormatPacketDetails(frame->header, frame->bytes, lines, 3600);
    // Every listing starts with its header line.
    if (lines.empty())
        __builtin_trap();
    return 0;
}
