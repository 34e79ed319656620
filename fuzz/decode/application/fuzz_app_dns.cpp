// DNS, mDNS and LLMNR messages over UDP and DNS over TCP (after its length):
// the first byte picks which, the rest is the payload.

#include "fuzz/decode/application/fuzz_application.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    using quillet::AppTransport;
    struct Way {
        AppTransport transport;
        std::uint16_t src, dst;
    };
    constexpr Way kWays[] = {{AppTransport::Udp, 40000, 53},
                             {AppTransport::Udp, 5353, 5353},
                             {AppTransport::Udp, 5355, 40000},
                             {AppTransport::Tcp, 53, 40000}};
    const Way& way = kWays[data[0] % 4];
    quillet::fuzz::DecodeApplication(way.transport, way.src, way.dst, data + 1, size - 1);
    return 0;
}
