// Work per packet against the number of hosts: one million summary rows of
// UDP frames from 65,536, 1,048,576 and 4,194,304 hosts against one million
// from 256 hosts, each host with a hardware address, an IPv4 address and a
// port of its own (ports repeat beyond 65,536 hosts). The hosts take turns
// (round robin) or come in a shuffled order: every host of the first million
// frames once, in a scattered order, then at random. A third order is
// shuffled too but comes through one router, as a flood of forged sources
// does: one hardware address for all. The caches hold every host of the
// million frames once warm, so the ratios printed at the end show what a
// look-up costs as the caches grow (goal: at most 1.5), with and without
// looking the addresses up ahead (AddressTextPrefetcher) as the capture
// thread and quillet-cli do.
//
//   cmake --build build --target host_count_bench &&
//   ./build/bench/decode/host_count_bench --benchmark_repetitions=3
//
// With --write DIR it writes the shuffled sets to DIR/hosts-N.cap instead
// (N = 256, 65536, 1048576, 4194304), for comparing quillet-cli -r output
// and times (bench/decode/host_count_compare.sh).

#include "app/decode/address_prefetch.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "base/bytes.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillet::ByteView;
using quillet::CaptureRecordHeader;

constexpr std::uint32_t kFrames = 1000000;
constexpr std::uint32_t kFrameBytes = 60;

struct FrameSet {
    std::vector<std::uint8_t> bytes; // kFrames frames of kFrameBytes each
    std::vector<CaptureRecordHeader> headers;
};

constexpr std::uint32_t kHostCounts[] = {256, 65536, 1u << 20, 1u << 22};

// A UDP frame from host `host` of the set numbered `set`: IPv4 address
// (10 + set).h2.h1.h0 and hardware address 2:set:0:h2:h1:h0 from the host's
// low 24 bits (2:set:0:0:0:0 through a router), so the sets share no address.
void PutFrame(std::uint8_t* b, std::uint32_t host, std::uint8_t set, bool router) {
    std::memset(b, 0, kFrameBytes);
    const std::uint8_t server[6] = {0x00, 0x0a, 0x95, 0x9d, 0x68, 0x16};
    std::memcpy(b, server, 6);
    b[6] = 0x02;
    b[7] = set;
    if (!router) {
        b[9] = static_cast<std::uint8_t>(host >> 16);
        b[10] = static_cast<std::uint8_t>(host >> 8);
        b[11] = static_cast<std::uint8_t>(host);
    }
    quillet::StoreBe16(b + 12, 0x0800);
    std::uint8_t* ip = b + 14;
    ip[0] = 0x45;
    quillet::StoreBe16(ip + 2, 46);
    ip[8] = 64;
    ip[9] = 17;
    ip[12] = static_cast<std::uint8_t>(10 + set);
    ip[13] = static_cast<std::uint8_t>(host >> 16);
    ip[14] = static_cast<std::uint8_t>(host >> 8);
    ip[15] = static_cast<std::uint8_t>(host);
    ip[16] = 10, ip[19] = 1;
    std::uint8_t* udp = ip + 20;
    quillet::StoreBe16(udp, static_cast<std::uint16_t>(host)); // one port a host
    quillet::StoreBe16(udp + 2, 53);
    quillet::StoreBe16(udp + 4, 26);
}

enum class Order { RoundRobin, Shuffled, ThroughARouter };

FrameSet MakeFrames(std::uint32_t hosts, Order order, std::uint8_t set) {
    FrameSet frames;
    frames.bytes.resize(static_cast<std::size_t>(kFrames) * kFrameBytes);
    frames.headers.resize(kFrames);
    std::uint64_t random = 0x9e3779b97f4a7c15ull;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        // The host counts are powers of two, so an odd multiplier modulo the
        // count visits every host once before the random part.
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        std::uint32_t host = i % hosts;
        if (order != Order::RoundRobin)
            host = i < hosts ? static_cast<std::uint32_t>((std::uint64_t{i} * 2654435761u) % hosts)
                             : static_cast<std::uint32_t>(random >> 33) % hosts;
        PutFrame(frames.bytes.data() + static_cast<std::size_t>(i) * kFrameBytes, host, set,
                 order == Order::ThroughARouter);
        CaptureRecordHeader& h = frames.headers[i];
        h.seconds = 1766000000 + i / 10000;
        h.microseconds = (i % 10000) * 100;
        h.capturedLength = kFrameBytes;
        h.wireLength = kFrameBytes;
    }
    return frames;
}

std::optional<std::string> NoNames(const std::uint8_t*) {
    return std::nullopt;
}

const FrameSet& Frames(std::uint32_t hosts, Order order) {
    static std::map<std::pair<std::uint32_t, Order>, FrameSet> sets;
    auto it = sets.find({hosts, order});
    if (it == sets.end()) {
        std::uint8_t set = 0;
        while (kHostCounts[set] != hosts)
            ++set;
        set = static_cast<std::uint8_t>(3 * set + static_cast<std::uint8_t>(order));
        it = sets.emplace(std::pair{hosts, order}, MakeFrames(hosts, order, set)).first;
    }
    return it->second;
}

struct FixedRow : quillet::PacketRow {
    char columns[3][128];
    void SetColumnText(int column, std::string_view text) override {
        std::size_t n = std::min(text.size(), sizeof columns[column] - 1);
        std::memcpy(columns[column], text.data(), n);
        columns[column][n] = '\0';
    }
};

// With `prefetch` the row loop looks each frame's addresses up ahead, as the
// capture thread does.
void DecodeAll(benchmark::State& state, const FrameSet& set, bool prefetch) {
    FixedRow row;
    quillet::PacketStatistics counters;
    auto once = [&] {
        quillet::AddressTextPrefetcher prefetcher;
        const std::size_t first = prefetch ? quillet::AddressTextPrefetcher::kAhead : 0;
        for (std::uint32_t i = 0; i < first; ++i)
            prefetcher.Push(set.bytes.data() + std::size_t{i} * kFrameBytes, kFrameBytes);
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            if (prefetch) {
                const std::uint32_t ahead = i + quillet::AddressTextPrefetcher::kAhead;
                prefetcher.Push(
                    ahead < kFrames ? set.bytes.data() + std::size_t{ahead} * kFrameBytes : nullptr,
                    kFrameBytes);
            }
            quillet::FormatPacketRow(
                set.headers[i],
                ByteView(set.bytes.data() + static_cast<std::size_t>(i) * kFrameBytes, kFrameBytes),
                row, &counters);
            benchmark::DoNotOptimize(row.columns[1][0]);
        }
    };
    once(); // every host in the caches
    for (auto _ : state)
        once();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kFrames);
}

const char* OrderName(Order order) {
    switch (order) {
    case Order::RoundRobin:
        return "round robin";
    case Order::Shuffled:
        return "shuffled";
    case Order::ThroughARouter:
        return "shuffled, one router";
    }
    return "";
}

// Arguments: the number of hosts, the Order (0 round robin, 1 shuffled, 2
// shuffled through one router), and 1 to look the addresses up ahead as the
// capture thread does (0: not).
void BM_Rows(benchmark::State& state) {
    const auto hosts = static_cast<std::uint32_t>(state.range(0));
    const auto order = static_cast<Order>(state.range(1));
    const bool prefetch = state.range(2) != 0;
    DecodeAll(state, Frames(hosts, order), prefetch);
    state.SetLabel(std::string(OrderName(order)) + (prefetch ? ", looked up ahead" : ""));
}
// By host count, the fewest first: the caches are the process's own and only
// grow, so each count meets the caches that the counts below it left (256
// hosts meet small caches, as a capture of 256 hosts does).
void HostCountsInOrder(benchmark::internal::Benchmark* b) {
    for (std::uint32_t hosts : kHostCounts)
        for (int order : {0, 1, 2})
            for (int ahead : {0, 1})
                b->Args({hosts, order, ahead});
}
BENCHMARK(BM_Rows)->Apply(HostCountsInOrder)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            // With --benchmark_repetitions the fastest repetition counts: on
            // a busy machine the others measure the neighbours.
            const double ms = r.real_accumulated_time * 1e3 / static_cast<double>(r.iterations);
            auto [it, added] = ms_.emplace(r.run_name.args, ms);
            if (!added)
                it->second = std::min(it->second, ms);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* order : {"0", "1", "2"}) {
            for (const char* ahead : {"0", "1"}) {
                const std::string tail = std::string("/") + order + "/" + ahead;
                const double few = ms_["256" + tail];
                for (std::uint32_t hosts : kHostCounts) {
                    const double many = ms_[std::to_string(hosts) + tail];
                    if (hosts == 256 || few <= 0 || many <= 0)
                        continue;
                    std::printf("%s%s: %u hosts / 256 hosts: %.2f (%.0f ms against %.0f ms for "
                                "1M rows; goal at most 1.5)\n",
                                OrderName(static_cast<Order>(order[0] - '0')),
                                ahead[0] == '1' ? ", looked up ahead" : "", hosts, many / few, many,
                                few);
                }
            }
        }
    }

private:
    std::map<std::string, double> ms_;
};

bool WriteCaptureFile(const std::filesystem::path& path, const FrameSet& set) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::uint8_t header[24] = {};
    quillet::StoreLe32(header, 0xa1b2c3d4);
    quillet::StoreLe16(header + 4, 2);
    quillet::StoreLe16(header + 6, 4);
    quillet::StoreLe32(header + 16, 65535);
    quillet::StoreLe32(header + 20, 1);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    for (std::uint32_t i = 0; ok && i < kFrames; ++i) {
        std::uint8_t record[16];
        quillet::StoreLe32(record, set.headers[i].seconds);
        quillet::StoreLe32(record + 4, set.headers[i].microseconds);
        quillet::StoreLe32(record + 8, kFrameBytes);
        quillet::StoreLe32(record + 12, kFrameBytes);
        ok = std::fwrite(record, 1, sizeof record, f) == sizeof record &&
             std::fwrite(set.bytes.data() + static_cast<std::size_t>(i) * kFrameBytes, 1,
                         kFrameBytes, f) == kFrameBytes;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--write") {
        const std::filesystem::path dir = argv[2];
        for (std::uint32_t hosts : kHostCounts) {
            const std::filesystem::path path = dir / ("hosts-" + std::to_string(hosts) + ".cap");
            if (!WriteCaptureFile(path, Frames(hosts, Order::Shuffled))) {
                std::fprintf(stderr, "host_count_bench: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    quillet::SetHostNameResolver(&NoNames); // no name server in a benchmark
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
