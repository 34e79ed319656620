// Frames and bytes per second through the record ring (indication, filter
// with no program, copy into the ring, time stamp, then whole-record reads of
// up to 64 KiB) for 64-byte and 1514-byte frames, beside memcpy of the same
// frame bytes in the same run. A second reference makes only the two copies
// every record goes through (frame into a ring-sized buffer at record
// strides, then 64 KiB blocks out), the floor of the ring's design: what the
// ring adds beyond it is the time stamp, the room checks and the walk.
//
//   record_ring_bench [--benchmark_min_time=0.5]

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "bench/driver/ratio_reporter.h"
#include "driver/capture_clock.h"
#include "driver/record_ring.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quillet::driver {
namespace {

constexpr std::uint32_t kReadBuffer = 65536;

// Frames per round: as many records as one 64 KiB read takes.
std::uint32_t FramesPerRound(std::uint32_t frameBytes) {
    return static_cast<std::uint32_t>((kReadBuffer - 1) / CaptureRecordStride(frameBytes));
}

// Reads until the ring is empty. A read may copy nothing while records wait:
// when the reader stands exactly at the end offset after the writer wrapped,
// that read only moves it to the start. Stopping at the first empty read would
// leave those records in the ring, which then fills up and drops frames.
void Drain(RecordRing& ring, std::vector<std::uint8_t>& out) {
    for (;;) {
        const std::uint32_t copied = ring.Read(out.data(), kReadBuffer).value_or(0);
        benchmark::DoNotOptimize(out.data());
        if (copied == 0) {
            const RecordRing::Offsets offsets = ring.CurrentOffsets();
            if (offsets.read == offsets.write)
                return;
        }
    }
}

// Arguments: frame bytes, ring bytes (the application asks for 524288; a
// smaller ring shows what the caches add).
void BM_Ring(benchmark::State& state) {
    const auto frameBytes = static_cast<std::uint32_t>(state.range(0));
    const auto ringBytes = static_cast<std::uint32_t>(state.range(1));
    const std::uint32_t perRound = FramesPerRound(frameBytes);
    LocalReadSignal signal;
    RecordRing ring(signal);
    ring.SetBufferSize(ringBytes);
    ring.SetReadTimeout(kReadNeverWaits);
    CounterClock clock;
    std::vector<std::uint8_t> frame(frameBytes, 0x5A);
    const Indication indication{frame.data(), 14, frame.data() + 14, frameBytes - 14,
                                frameBytes - 14};
    std::vector<std::uint8_t> out(kReadBuffer);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < perRound; ++i)
            frames += ring.Indicate(indication, clock) == kNdisStatusSuccess ? 1 : 0;
        Drain(ring, out);
        benchmark::ClobberMemory();
    }
    const std::uint64_t offered = static_cast<std::uint64_t>(state.iterations()) * perRound;
    if (frames != offered) {
        const std::string message =
            std::to_string(offered - frames) + " of " + std::to_string(offered) + " frames dropped";
        state.SkipWithError(message.c_str());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * frameBytes));
}

void BM_Memcpy(benchmark::State& state) {
    const auto frameBytes = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t perRound = FramesPerRound(frameBytes);
    std::vector<std::uint8_t> frame(frameBytes, 0x5A);
    std::vector<std::uint8_t> out(kReadBuffer);
    for (auto _ : state) {
        std::uint8_t* at = out.data();
        for (std::uint32_t i = 0; i < perRound; ++i) {
            std::memcpy(at, frame.data(), frameBytes);
            at += frameBytes;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perRound));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perRound * frameBytes));
}

// The two copies alone: frames into a 512 KiB buffer at record strides,
// wrapping as the ring does, then the round's bytes out in one copy.
void BM_TwoCopies(benchmark::State& state) {
    const auto frameBytes = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t perRound = FramesPerRound(frameBytes);
    const auto stride = static_cast<std::uint32_t>(CaptureRecordStride(frameBytes));
    constexpr std::uint32_t kRingBytes = 524288;
    std::vector<std::uint8_t> frame(frameBytes, 0x5A);
    std::vector<std::uint8_t> ring(kRingBytes);
    std::vector<std::uint8_t> out(kReadBuffer);
    std::uint32_t write = 0;
    for (auto _ : state) {
        if (write + perRound * stride > kRingBytes)
            write = 0;
        const std::uint32_t start = write;
        for (std::uint32_t i = 0; i < perRound; ++i) {
            std::memcpy(ring.data() + write + kCaptureRecordHeaderSize, frame.data(), frameBytes);
            write += stride;
        }
        std::memcpy(out.data(), ring.data() + start, write - start);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perRound));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * perRound * frameBytes));
}

BENCHMARK(BM_Ring)->Args({64, 524288})->Args({1514, 524288})->Args({1514, 131072});
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(1514);
BENCHMARK(BM_TwoCopies)->Arg(64)->Arg(1514);

} // namespace
} // namespace quillet::driver

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    quillet::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nframe bytes per second (ring: indication + whole-record reads / memcpy):\n");
    struct Row {
        const char* ring;
        const char* copy;
        const char* twoCopies;
        const char* text;
    };
    for (const Row& row : {Row{"BM_Ring/64/524288", "BM_Memcpy/64", "BM_TwoCopies/64",
                               "  64-byte frames, 512 KiB ring"},
                           Row{"BM_Ring/1514/524288", "BM_Memcpy/1514", "BM_TwoCopies/1514",
                               "1514-byte frames, 512 KiB ring"},
                           Row{"BM_Ring/1514/131072", "BM_Memcpy/1514", "BM_TwoCopies/1514",
                               "1514-byte frames, 128 KiB ring"}}) {
        const auto* ring = reporter.Find(row.ring);
        const auto* copy = reporter.Find(row.copy);
        if (ring == nullptr || copy == nullptr || ring->bytesPerSecond == 0 ||
            copy->bytesPerSecond == 0)
            continue;
        std::printf("  %s: ring %6.0f MB/s (%5.2f Mframes/s), memcpy %6.0f MB/s, ratio %.2f",
                    row.text, ring->bytesPerSecond / 1e6, ring->itemsPerSecond / 1e6,
                    copy->bytesPerSecond / 1e6, ring->bytesPerSecond / copy->bytesPerSecond);
        if (const auto* two = reporter.Find(row.twoCopies);
            two != nullptr && two->bytesPerSecond > 0)
            std::printf("; its two copies alone %6.0f MB/s, ratio %.2f", two->bytesPerSecond / 1e6,
                        ring->bytesPerSecond / two->bytesPerSecond);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
