// Writes a capture file of the full decoding level's benchmark mixes:
//   gen_modern_mix FILE.cap [FRAMES [PROFILE [LINK [SEED]]]]
// PROFILE: modern (the default: IPv6 and IPv4, DNS, TLS, HTTP, QUIC, DHCP,
// ICMPv6, VLAN tags) or ipv4 (the system's frames); LINK: ethernet (the
// default), cooked, cooked2, raw, raw4, raw6, loopback or openbsd-loopback.

#include "bench/decode/modern_mix.h"
#include "bench/support/number_argument.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

using quillet::bench::NumberArgument;

namespace {

std::optional<quillet::LinkKind> LinkNamed(std::string_view name) {
    using quillet::LinkKind;
    const std::pair<std::string_view, LinkKind> names[] = {
        {"ethernet", LinkKind::Ethernet},    {"cooked", LinkKind::LinuxCooked},
        {"cooked2", LinkKind::LinuxCooked2}, {"raw", LinkKind::RawIp},
        {"raw4", LinkKind::RawIPv4},         {"raw6", LinkKind::RawIPv6},
        {"loopback", LinkKind::BsdLoopback}, {"openbsd-loopback", LinkKind::OpenBsdLoopback},
    };
    for (const auto& [n, kind] : names) {
        if (n == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // A first argument such as --help asks for the usage; it is never a file to write.
    if (argc < 2 || argc > 6 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: gen_modern_mix FILE.cap [FRAMES [PROFILE [LINK [SEED]]]]\n");
        return 2;
    }
    const auto frames = argc > 2 ? NumberArgument<std::uint32_t>(argv[2]) : std::uint32_t{1000000};
    const std::string_view profileName = argc > 3 ? argv[3] : "modern";
    const auto link = argc > 4 ? LinkNamed(argv[4]) : quillet::LinkKind::Ethernet;
    const auto seed = argc > 5 ? NumberArgument<std::uint64_t>(argv[5]) : std::uint64_t{1};
    if (!frames || !link || !seed || (profileName != "modern" && profileName != "ipv4")) {
        std::fprintf(stderr, "gen_modern_mix: bad frame count, profile, link or seed\n");
        return 2;
    }
    const auto profile = profileName == "ipv4" ? quillet::bench::MixProfile::Ipv4
                                               : quillet::bench::MixProfile::Modern;
    if (!quillet::bench::WriteMix(argv[1], profile, *link, *frames, *seed)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
