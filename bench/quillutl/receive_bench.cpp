// Records per second through the capture library's PacketReceivePacket, read
// from a replay adapter that plays a capture file flat out, for 64-byte and
// 1514-byte frames, beside the record ring alone (indication and whole-record
// reads in one thread) in the same run. The difference is what the library,
// the device manager, the control-code dispatch and the adapter's own thread
// add.
//
//   quillutl_receive_bench [--benchmark_min_time=1]

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "base/bytes.h"
#include "bench/driver/ratio_reporter.h"
#include "bench/quillutl/bench_frames.h"
#include "driver/capture_clock.h"
#include "driver/record_ring.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/replay_miniport.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillet {
namespace {

using bench::CountRecords;
using bench::WriteCaptureFile;

constexpr std::uint32_t kReadBuffer = quillutl::kReceiveBufferBytes;
constexpr std::uint32_t kRingBytes = quillutl::kCaptureDriverBufferBytes;

struct Setup {
    std::filesystem::path root;
    EventHandle appEvent;
    std::unique_ptr<quillutl::CaptureLibrary> library;
};

Setup* gSetup = nullptr;

bool Prepare() {
    static Setup setup;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillutl-bench-XXXXXX");
    setup.root = mkdtemp(pattern.data());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        std::filesystem::create_directories(setup.root / var);
        setenv(var, (setup.root / var).c_str(), 1);
    }
    setenv("QUILLET_NDIS_LIVE", "0", 1);
    for (std::uint32_t size : {64u, 1514u}) {
        const auto file = setup.root / ("frames" + std::to_string(size) + ".cap");
        WriteCaptureFile(file, size, 1000);
        const std::string name = "BENCH" + std::to_string(size);
        if (!AddReplayAdapter(name, name, file, {ReplayPace::FlatOut, true}))
            return false;
    }
    setup.appEvent = Event::Create(false, false, driver::kApplicationEventName);
    RegisterDriver();
    setup.library = quillutl::MakeLibrary();
    if (!setup.library->PacketLoadDriver()) {
        std::fprintf(stderr, "driver not loaded: %u\n", setup.library->PacketGetLastError());
        return false;
    }
    gSetup = &setup;
    return true;
}

void Cleanup() {
    if (gSetup == nullptr)
        return;
    gSetup->library->PacketUnloadDriver();
    gSetup->library.reset();
    NdisStop();
    std::error_code ec;
    std::filesystem::remove_all(gSetup->root, ec);
}

void BM_LibraryReceive(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    auto& library = *gSetup->library;
    const std::u16string name = u"BENCH" + [&] {
        const std::string digits = std::to_string(size);
        return std::u16string(digits.begin(), digits.end());
    }();
    quillutl::AdapterHandle adapter = library.PacketOpenAdapter(name);
    if (adapter == nullptr) {
        state.SkipWithError("adapter did not open");
        return;
    }
    library.PacketSetMaxLookahead(adapter);
    library.PacketSetBuff(adapter, kRingBytes);
    library.PacketSetReadTimeout(adapter, quillutl::kCaptureReadTimeoutMs);
    library.PacketSetHwFilter(adapter, quillutl::kHwFilterPromiscuous);
    std::vector<std::uint8_t> buffer(kReadBuffer);
    std::uint64_t records = 0;
    for (auto _ : state) {
        quillutl::PacketReceiveRequest request{buffer.data(), kReadBuffer, 0, 0};
        if (!library.PacketReceivePacket(adapter, &request, true)) {
            state.SkipWithError("read failed");
            break;
        }
        records += CountRecords(buffer.data(), request.bytesReceived);
    }
    library.PacketCloseAdapter(adapter);
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
    state.SetBytesProcessed(static_cast<std::int64_t>(records * size));
}

// The ring alone: as many indications as one 64 KiB read takes, then the reads.
void BM_RingOnly(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto perRound = static_cast<std::uint32_t>((kReadBuffer - 1) / CaptureRecordStride(size));
    driver::LocalReadSignal signal;
    driver::RecordRing ring(signal);
    ring.SetBufferSize(kRingBytes);
    ring.SetReadTimeout(driver::kReadNeverWaits);
    driver::CounterClock clock;
    std::vector<std::uint8_t> frame(size, 0x5A);
    const driver::Indication indication{frame.data(), 14, frame.data() + 14, size - 14, size - 14};
    std::vector<std::uint8_t> out(kReadBuffer);
    std::uint64_t records = 0;
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < perRound; ++i)
            dropped += ring.Indicate(indication, clock) == driver::kNdisStatusSuccess ? 0 : 1;
        // Until the ring is empty: an empty read may only move the reader from
        // the end offset to the start.
        for (;;) {
            const std::uint32_t n = ring.Read(out.data(), kReadBuffer).value_or(0);
            records += CountRecords(out.data(), n);
            if (n == 0 && ring.CurrentOffsets().read == ring.CurrentOffsets().write)
                break;
        }
    }
    if (dropped != 0)
        state.SkipWithError("the ring dropped frames");
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
    state.SetBytesProcessed(static_cast<std::int64_t>(records * size));
}

BENCHMARK(BM_LibraryReceive)->Arg(64)->Arg(1514)->UseRealTime();
BENCHMARK(BM_RingOnly)->Arg(64)->Arg(1514);

} // namespace
} // namespace quillet

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!quillet::Prepare()) {
        quillet::Cleanup();
        return 1;
    }
    quillet::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nrecords per second (library: PacketReceivePacket from a flat-out replay "
                "adapter / ring alone):\n");
    for (const char* size : {"64", "1514"}) {
        const auto* lib = reporter.Find(std::string("BM_LibraryReceive/") + size + "/real_time");
        const auto* ring = reporter.Find(std::string("BM_RingOnly/") + size);
        if (lib == nullptr || ring == nullptr || ring->itemsPerSecond == 0)
            continue;
        std::printf("  %4s-byte frames: library %6.3f Mrecords/s, ring %6.3f Mrecords/s, "
                    "ratio %.3f\n",
                    size, lib->itemsPerSecond / 1e6, ring->itemsPerSecond / 1e6,
                    lib->itemsPerSecond / ring->itemsPerSecond);
    }
    benchmark::Shutdown();
    quillet::Cleanup();
    return 0;
}
