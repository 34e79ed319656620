// The display filter over a store of one million packets of a realistic mix
// (bench/capture/traffic_mix.h), run as the window runs it: in slices of
// kSlice packets through the prepared filter machine. The reference, measured
// in the same run, is a native C++ predicate for the same filter over the same
// store, walked the same way.
//
//   display_filter_bench [PACKETS]
//
// Each figure is the best of three runs; the goal is the whole store filtered
// in under a second.

#include "app/analysis/display_filter.h"
#include "app/analysis/display_filter_run.h"
#include "app/capture/packet_store.h"
#include "bench/capture/traffic_mix.h"
#include "capfile/capture_file_reader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSlice = 65536;

bool FillStore(PacketStore& store, std::uint32_t packets) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("quillet-display-filter-bench-" + std::to_string(getpid()) + ".pcap");
    if (!bench::WriteTrafficMix(path, packets))
        return false;
    auto reader = capfile::CaptureFileReader::Open(path.string());
    std::filesystem::remove(path);
    if (!reader)
        return false;
    capfile::Packet packet;
    std::uint32_t number = 0;
    while (reader->Next(&packet) == capfile::ReadStatus::Packet) {
        CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(packet.seconds);
        header.microseconds = packet.Microseconds();
        header.capturedLength = packet.CapturedLength();
        header.wireLength = packet.wireLength;
        store.AddPacket(number++, PacketEntry::FromParts(header, packet.bytes));
    }
    return number == packets;
}

// "tcp port 80" by hand: Ethernet II, IPv4 (first fragment) or IPv6, TCP, either port.
bool NativeTcpPort80(const PacketEntry& entry) {
    const auto frame = entry.Captured();
    const ByteView v(frame);
    const auto type = v.Be16(12);
    if (!type)
        return false;
    std::size_t transport = 0;
    if (*type == 0x0800) {
        const auto first = v.U8(14);
        const auto protocol = v.U8(23);
        const auto fragment = v.Be16(20);
        if (!first || !protocol || !fragment || *protocol != 6 || (*fragment & 0x1FFF) != 0)
            return false;
        transport = 14 + static_cast<std::size_t>(*first & 0x0F) * 4;
    } else if (*type == 0x86DD) {
        const auto next = v.U8(20);
        if (!next || *next != 6)
            return false;
        transport = 54;
    } else {
        return false;
    }
    const auto source = v.Be16(transport);
    const auto destination = v.Be16(transport + 2);
    return source && destination && (*source == 80 || *destination == 80);
}

// The best of three walks of the whole store, in milliseconds.
double BestOfThree(const std::function<std::uint64_t()>& walk, std::uint64_t* matches) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        *matches = walk();
        const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t packets =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    PacketStore store(packets);
    if (!FillStore(store, packets)) {
        std::fprintf(stderr, "cannot make the traffic mix\n");
        return 1;
    }
    const auto compiled =
        analysis::DisplayFilter::Compile(u"tcp port 80", analysis::FilterSyntax::Library);
    if (!compiled.Ok()) {
        std::fprintf(stderr, "the filter does not compile\n");
        return 1;
    }
    std::uint64_t filtered = 0;
    const double filterMs = BestOfThree(
        [&] {
            analysis::DisplayFilterRun run(compiled.filter);
            while (run.RunSlice(store, kSlice) != 0) {
            }
            return static_cast<std::uint64_t>(run.Matches().size());
        },
        &filtered);
    std::uint64_t native = 0;
    const double nativeMs = BestOfThree(
        [&] {
            std::vector<std::uint32_t> matches;
            std::uint64_t next = 0;
            for (;;) {
                std::size_t seen = 0;
                next =
                    store.VisitFrom(next, kSlice, [&](std::uint32_t number, const PacketEntry& e) {
                        ++seen;
                        if (NativeTcpPort80(e))
                            matches.push_back(number);
                    });
                if (seen == 0)
                    break;
            }
            benchmark::DoNotOptimize(matches.data());
            return static_cast<std::uint64_t>(matches.size());
        },
        &native);
    std::printf("stored packets:                      %u\n", store.PacketCount());
    std::printf("display filter \"tcp port 80\":        %.1f ms (shown %llu of %u)\n", filterMs,
                static_cast<unsigned long long>(filtered), store.PacketCount());
    std::printf("native predicate (ref.):             %.1f ms (%llu)\n", nativeMs,
                static_cast<unsigned long long>(native));
    std::printf("display filter / native:             %.2f\n", filterMs / nativeMs);
    std::printf("whole store within one second:       %s\n", filterMs < 1000.0 ? "yes" : "NO");
    return 0;
}
