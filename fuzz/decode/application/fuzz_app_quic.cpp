// QUIC datagrams (on a QUIC port, or recognised by content): the first byte picks the ports (443 or
// 9000 on the server's side), the rest is the payload.

#include "fuzz/decode/application/fuzz_application.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint16_t server = (data[0] & 1) != 0 ? 443 : 9000;
    quillet::fuzz::DecodeApplication(quillet::AppTransport::Udp, 40000, server, data + 1, size - 1);
    return 0;
}
