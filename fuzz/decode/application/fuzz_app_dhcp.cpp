// DHCP and BOOTP messages between the client's and the server's ports.

#include "fuzz/decode/application/fuzz_application.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillet::fuzz::DecodeApplication(quillet::AppTransport::Udp, 68, 67, data, size);
    return 0;
}
