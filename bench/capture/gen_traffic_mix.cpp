// Writes the benchmarks' traffic mix to a capture file:
//   gen_traffic_mix FILE.cap [FRAMES [SEED]]     (default one million frames, seed 1)

#include "bench/capture/traffic_mix.h"
#include "bench/support/number_argument.h"

#include <cstdio>
#include <cstring>
#include <optional>

using quillet::bench::NumberArgument;

int main(int argc, char** argv) {
    // A first argument such as --help asks for the usage; it is never a file to write.
    if (argc < 2 || argc > 4 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: gen_traffic_mix FILE.cap [FRAMES [SEED]]\n");
        return 2;
    }
    const auto frames = argc > 2 ? NumberArgument<std::uint32_t>(argv[2]) : std::uint32_t{1000000};
    const auto seed = argc > 3 ? NumberArgument<std::uint64_t>(argv[3]) : std::uint64_t{1};
    if (!frames || !seed) {
        std::fprintf(stderr, "gen_traffic_mix: FRAMES and SEED are decimal numbers\n");
        return 2;
    }
    if (!quillet::bench::WriteTrafficMix(argv[1], *frames, *seed)) {
        std::fprintf(stderr, "gen_traffic_mix: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
