// The capture pipeline and quillet-cli -r, each against a reference measured
// in the same run:
//   pipeline: the replay adapter flat out through the driver, the capture
//     library, the capture thread, the store and the summary row into a
//     headless list (sounds off), against the capture thread's own handling of
//     the same records already in memory;
//   quillet-cli -r over one million frames of a realistic mix (traffic_mix.h)
//     with the rows written to a file, unfiltered and filtered with
//     "tcp port 80", against a plain walk of the file through the capture-file
//     reader that writes one short line per record.

#include "abi/control_codes.h"
#include "app/capture/capture_run.h"
#include "app/capture/capture_session.h"
#include "app/capture/shell_packet_sound.h"
#include "bench/capture/traffic_mix.h"
#include "capfile/capture_file_reader.h"
#include "cli/offline_run.h"
#include "cli/row_output.h"
#include "platform/devmgr/device_manager.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/replay_miniport.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

using namespace quillet;

const std::filesystem::path kSample = std::filesystem::path(QUILLET_SOURCE_DIR) / "data/sample.cap";
std::filesystem::path gFolder;
std::map<std::string, double> gRates; // items per second, by benchmark

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample's frames as capture records, batched as the driver hands them over.
std::vector<std::vector<std::uint8_t>> SampleBatches() {
    const auto file = ReadFile(kSample);
    auto reader = capfile::CaptureFileReader::FromBytes(file);
    std::vector<std::vector<std::uint8_t>> batches(1);
    capfile::Packet p;
    while (reader.Next(&p) == capfile::ReadStatus::Packet) {
        CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(p.seconds);
        header.microseconds = p.Microseconds();
        header.capturedLength = p.CapturedLength();
        header.wireLength = p.wireLength;
        std::vector<std::uint8_t> r(CaptureRecordStride(header.capturedLength), 0);
        StoreCaptureRecordHeader(r.data(), header);
        std::copy(p.bytes.begin(), p.bytes.end(), r.begin() + 20);
        if (batches.back().size() + r.size() > quillutl::kReceiveBufferBytes)
            batches.emplace_back();
        batches.back().insert(batches.back().end(), r.begin(), r.end());
    }
    return batches;
}

void Record(benchmark::State& state, const char* name, std::uint64_t items, double seconds) {
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    gRates[name] = seconds > 0 ? static_cast<double>(items) / seconds : 0;
}

// The capture thread's share of a capture, without a library: batches are
// handed to HandleBatch directly.
std::shared_ptr<CaptureRun> MakeHandlingRun() {
    auto run = std::make_shared<CaptureRun>();
    run->state = std::make_shared<SessionState>(nullptr);
    run->state->store.SetLimit(1000);
    run->links.packetList = std::make_shared<ListControl>(3);
    run->links.detailsList = std::make_shared<ListControl>(1);
    run->stop = Event::Create(true, false);
    return run;
}

void BM_CaptureThreadHandlingReference(benchmark::State& state) {
    const auto batches = SampleBatches();
    auto run = MakeHandlingRun();
    std::uint64_t packets = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& batch : batches)
            HandleBatch(*run, batch);
        packets += 323;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Record(state, "handling", run->state->packetNumber.load(), elapsed.count());
    (void)packets;
}
BENCHMARK(BM_CaptureThreadHandlingReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same handling with the per-packet extras switched on, one at a time:
// argument 1 writes every record to a capture file, 2 plays the packet sound
// with no sound server to play it on, 3 has the window's mirror take the live
// list's changes every 40 ms on a thread of its own (the changes it replays
// per packet are counted).
void BM_CaptureThreadHandlingWith(benchmark::State& state) {
    const bool toFile = state.range(0) == 1;
    const bool sounds = state.range(0) == 2;
    const bool mirrored = state.range(0) == 3;
    const auto batches = SampleBatches();
    auto run = MakeHandlingRun();
    if (toFile) {
        run->file = CaptureFile::Open((gFolder / "handling.cap").string(), 1514);
        run->state->flags.captureToFile = true;
        run->state->flags.maxCaptureFileSize = 0xFFFFFFFF;
    }
    if (sounds) {
        setenv("PULSE_SERVER", (gFolder / "no-sound-server").c_str(), 1);
        run->links.sound = std::make_shared<ShellPacketSound>();
        run->state->flags.soundsEnabled = true;
    }
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> replayed{0};
    std::thread mirror;
    if (mirrored) {
        run->links.packetList->EnableJournal(true);
        mirror = std::thread([&] {
            std::vector<ListRow> rows;
            while (!done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                ListJournal j = run->links.packetList->TakeJournal();
                replayed += j.reset ? j.rows.size() : j.changes.size();
                if (j.reset)
                    rows = std::move(j.rows);
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& batch : batches)
            HandleBatch(*run, batch);
        // The file's size stays below the counter's limit.
        run->state->bytesWritten = 0;
    }
    if (run->file)
        run->file->Close();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    done = true;
    if (mirror.joinable())
        mirror.join();
    const std::uint32_t packets = run->state->packetNumber.load();
    if (mirrored)
        state.counters["replayed/packet"] =
            static_cast<double>(replayed.load()) / static_cast<double>(packets);
    Record(state,
           toFile   ? "handling to a file"
           : sounds ? "handling with sounds"
                    : "handling with the window's mirror",
           packets, elapsed.count());
}
BENCHMARK(BM_CaptureThreadHandlingWith)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

void BM_PipelineReplayFlatOut(benchmark::State& state) {
    setenv("QUILLET_NDIS_LIVE", "0", 1);
    EventHandle appEvent = Event::Create(false, false, driver::kApplicationEventName);
    auto library = std::shared_ptr<quillutl::CaptureLibrary>(quillutl::MakeLibrary());
    bool loaded = false;
    RegisterDriver();
    DriverStartConfig start;
    start.replayFiles = {kSample.string()};
    start.replayFlatOut = true;
    if (!ActivateDriver(*library, loaded, start)) {
        state.SkipWithError("the capture driver could not be loaded");
        return;
    }
    {
        CaptureSession session(loaded, library, std::make_shared<MemoryFilterStorage>());
        CaptureOptions o;
        o.defaultAdapter = true;
        o.adapterName = u"REPLAY1";
        o.adapterDescription = u"REPLAY1";
        o.soundsEnabled = false;
        o.promiscuous = true;
        SessionLinks links;
        links.packetList = std::make_shared<ListControl>(3);
        links.detailsList = std::make_shared<ListControl>(1);
        session.Configure(o, links);
        if (!session.StartCapture()) {
            state.SkipWithError("the capture did not start");
        } else {
            // Let the replay reach its pace first.
            while (session.PacketNumber() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::uint32_t first = session.PacketNumber();
            const auto start = std::chrono::steady_clock::now();
            for (auto _ : state) {
                const std::uint32_t until = session.PacketNumber() + 50000;
                while (session.PacketNumber() < until)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            Record(state, "pipeline", session.PacketNumber() - first, elapsed.count());
            session.StopCapture();
        }
    }
    ReleaseDriver(*library, loaded);
    for (std::uint32_t handle : devmgr::ActiveDevices())
        (void)devmgr::DeactivateDevice(handle);
    NdisStop();
}
BENCHMARK(BM_PipelineReplayFlatOut)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

constexpr std::uint32_t kMillion = 1000000;

// One million frames of the realistic mix (traffic_mix.h).
std::filesystem::path MillionFrameFile() {
    const auto path = gFolder / "million.cap";
    if (!std::filesystem::exists(path) && !bench::WriteTrafficMix(path, kMillion))
        std::fprintf(stderr, "capture_bench: cannot write %s\n", path.c_str());
    return path;
}

// quillet-cli -r over the million frames; with `filter`, filtered by the
// driver's filter machine as a capture would be.
void CliRead(benchmark::State& state, const char* name, std::optional<std::string> filter) {
    const auto input = MillionFrameFile();
    const auto rows = gFolder / "rows.txt";
    cli::CliOptions o;
    o.mode = cli::CliMode::Read;
    o.rows = cli::RowStyle::Classic;
    o.readFile = input.string();
    double seconds = 0;
    std::uint64_t items = 0;
    for (auto _ : state) {
        std::FILE* out = std::fopen(rows.c_str(), "wb");
        const auto start = std::chrono::steady_clock::now();
        const int status = cli::RunOffline(o, filter, out, stderr);
        std::fclose(out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        items += kMillion;
        if (status != 0)
            state.SkipWithError("quillet-cli -r failed");
    }
    Record(state, name, items, seconds);
    state.counters["s_per_million"] = seconds / static_cast<double>(state.iterations());
}

void BM_CliReadMillionFrames(benchmark::State& state) {
    CliRead(state, "cli", std::nullopt);
}
BENCHMARK(BM_CliReadMillionFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CliReadMillionFramesFiltered(benchmark::State& state) {
    CliRead(state, "cli filtered", std::string("tcp port 80"));
}
BENCHMARK(BM_CliReadMillionFramesFiltered)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_FileWalkReference(benchmark::State& state) {
    const auto input = MillionFrameFile();
    const auto rows = gFolder / "walk.txt";
    double seconds = 0;
    std::uint64_t items = 0;
    for (auto _ : state) {
        std::FILE* out = std::fopen(rows.c_str(), "wb");
        const auto start = std::chrono::steady_clock::now();
        auto reader = capfile::CaptureFileReader::Open(input.string());
        {
            cli::OutputBuffer buffer(out);
            std::uint32_t n = 0;
            capfile::Packet p;
            while (reader->Next(&p) == capfile::ReadStatus::Packet) {
                buffer.AppendNumber(n++);
                buffer.Append('\t');
                buffer.AppendNumber(p.CapturedLength());
                buffer.Append('\n');
            }
            items += n;
        }
        std::fclose(out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Record(state, "walk", items, seconds);
}
BENCHMARK(BM_FileWalkReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // A private set of user folders: the registry, named objects and files of
    // this run stay apart from the user's own.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-bench-XXXXXX");
    gFolder = mkdtemp(pattern.data());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const auto folder = gFolder / var;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv(var, folder.c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto ratio = [](const char* a, const char* b) {
        if (gRates.count(a) && gRates.count(b) && gRates[b] > 0)
            std::printf("%s / %s: %.3f (%.0f vs %.0f items/s)\n", a, b, gRates[a] / gRates[b],
                        gRates[a], gRates[b]);
    };
    ratio("pipeline", "handling");
    ratio("handling to a file", "handling");
    ratio("handling with sounds", "handling");
    ratio("handling with the window's mirror", "handling");
    ratio("cli", "walk");
    ratio("cli filtered", "walk");
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    return 0;
}
