// NTP messages of every mode.

#include "fuzz/decode/application/fuzz_application.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillet::fuzz::DecodeApplication(quillet::AppTransport::Udp, 40000, 123, data, size);
    return 0;
}
