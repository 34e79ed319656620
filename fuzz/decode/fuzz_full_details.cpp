// FormatPacketDetails at the full level on arbitrary frames of every link
// kind, and on arbitrary stored records (link field and header length
// included): VLAN, cooked and loopback sections, IPv6 with its extension
// headers, TCP and UDP over IPv6, ICMPv6 with its options.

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
    if ((data[0] & 0x80) != 0) {
        quillet::FormatPacketDetails(quillet::ByteView(data + 1, size - 1), lines,
                                     quillet::DecodeLevel::Full);
        return 0;
    }
    std::optional<quillet::fuzz::FuzzFrame> frame =
        quillet::fuzz::ReadFuzzFrame(data + 1, size - 1);
    if (!frame)
        return 0;
    frame->header.link = quillet::LinkKindOfCode(data[0] & 0x0f);
    quillet::FormatPacketDetails(frame->header, frame->bytes, lines, 3600,
                                 quillet::DecodeLevel::Full);
    if (lines.empty())
        __builtin_trap();
    return 0;
}
