// Records per second through the capture library's PacketReceivePacket with
// the driver in quillet-devhost (the binding's ring mapped into this process,
// read here) against the same reads with the driver in this process, in the
// same run, for 64-byte and 1514-byte frames from replay adapters played flat
// out; and the CPU time per record of every thread of both processes (the
// replay's own included, which runs in the host or in this process), so that
// the host's share of each record shows. The replays drop what finds no room,
// so how many records a read gets, and with it the cost per record, depends
// on how often the reader wakes: bench/live/loss_free_rate.sh --host measures
// the host at given rates.
//
//   devhost_receive_bench [--benchmark_min_time=2] [--benchmark_repetitions=3]

#include "abi/capture_record.h"
#include "abi/control_codes.h"
#include "base/bytes.h"
#include "bench/driver/ratio_reporter.h"
#include "bench/quillutl/bench_frames.h"
#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/remote_host.h"
#include "platform/kernel/event.h"
#include "platform/ndis/ndis_start.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillet {
namespace {

using bench::CountRecords;
using bench::WriteCaptureFile;

constexpr std::uint32_t kReadBuffer = quillutl::kReceiveBufferBytes;

struct Setup {
    std::filesystem::path root;
    std::string socket;
    pid_t host = -1;
    EventHandle appEvent;
};

Setup gSetup;

// CPU nanoseconds per record (per call for BM_Call) of both processes, by
// frame size (0: calls) and place, one figure a repetition.
std::map<std::pair<std::uint32_t, bool>, std::vector<double>> gCpuPerRecord;

double Median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

// The CPU time every present thread of process `pid` has run, in
// nanoseconds (the first field of each thread's schedstat).
std::uint64_t ProcessCpuNs(pid_t pid) {
    std::uint64_t total = 0;
    std::error_code ec;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream stat(task.path() / "schedstat");
        std::uint64_t ns = 0;
        if (stat >> ns)
            total += ns;
    }
    return total;
}

std::uint64_t BothProcessesCpuNs(bool throughHost) {
    return ProcessCpuNs(getpid()) + (throughHost ? ProcessCpuNs(gSetup.host) : 0);
}

bool Prepare() {
    std::string pattern = (std::filesystem::temp_directory_path() / "devhost-bench-XXXXXX");
    gSetup.root = mkdtemp(pattern.data());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        std::filesystem::create_directories(gSetup.root / var);
        std::filesystem::permissions(gSetup.root / var, std::filesystem::perms::owner_all);
        setenv(var, (gSetup.root / var).c_str(), 1);
    }
    std::vector<std::filesystem::path> files;
    for (std::uint32_t size : {64u, 1514u}) {
        files.push_back(gSetup.root / ("frames" + std::to_string(size) + ".cap"));
        WriteCaptureFile(files.back(), size, 1000);
    }
    // The same adapters in both places: REPLAY1 (64 bytes) and REPLAY2 (1514).
    setenv("QUILLET_NDIS_LIVE", "0", 1);
    NdisSetReplayFiles(files, true);

    std::filesystem::create_directories(gSetup.root / "sock");
    gSetup.socket = (gSetup.root / "sock" / "devhost.sock").string();
    const group* own = getgrgid(getegid());
    // The host serves as this user; its replays come as options.
    std::vector<std::string> args = {QUILLET_DEVHOST_PATH,
                                     "--socket",
                                     gSetup.socket,
                                     "--group",
                                     own != nullptr ? own->gr_name : "root",
                                     "--user",
                                     std::to_string(geteuid()),
                                     "--replay-fast"};
    for (std::uint32_t size : {64u, 1514u})
        args.push_back("--replay=" +
                       (gSetup.root / ("frames" + std::to_string(size) + ".cap")).string());
    std::vector<std::string> env = {"QUILLET_NDIS_LIVE=0"};
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int err[2];
    if (pipe(err) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    const int spawned =
        posix_spawn(&gSetup.host, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (spawned != 0)
        return false;
    // The host's first line says it serves; the rest of its log is dropped.
    std::string log;
    char c = 0;
    while (log.find("serving") == std::string::npos && read(err[0], &c, 1) == 1)
        log += c;
    if (log.find("serving") == std::string::npos) {
        std::fprintf(stderr, "the host did not start: %s\n", log.c_str());
        return false;
    }
    if (fork() == 0) {
        while (read(err[0], &c, 1) == 1) {
        }
        _exit(0);
    }
    close(err[0]);
    gSetup.appEvent = Event::Create(false, false, driver::kApplicationEventName);
    RegisterDriver();
    return true;
}

void Cleanup() {
    if (gSetup.host > 0) {
        kill(gSetup.host, SIGTERM);
        waitpid(gSetup.host, nullptr, 0);
    }
    NdisStop();
    std::error_code ec;
    std::filesystem::remove_all(gSetup.root, ec);
}

// Loads the driver in this process or through the host and opens `name`;
// nullptr with the benchmark skipped when either fails.
quillutl::AdapterHandle OpenReplay(benchmark::State& state, quillutl::CaptureLibrary& library,
                                   bool throughHost, const char16_t* name) {
    devmgr::SetDriverHost(throughHost ? &devmgr::RemoteDriverHost(gSetup.socket, false)
                                      : &devmgr::InProcessDriverHost());
    if (!library.PacketLoadDriver()) {
        state.SkipWithError("driver not loaded");
        return nullptr;
    }
    quillutl::AdapterHandle adapter = library.PacketOpenAdapter(name);
    if (adapter == nullptr) {
        library.PacketUnloadDriver();
        state.SkipWithError("adapter did not open");
    }
    return adapter;
}

// range(0): frame size; range(1): 1 through the host, 0 in this process.
void BM_Receive(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const bool throughHost = state.range(1) != 0;
    auto library = quillutl::MakeLibrary();
    quillutl::AdapterHandle adapter =
        OpenReplay(state, *library, throughHost, size == 64 ? u"REPLAY1" : u"REPLAY2");
    if (adapter == nullptr)
        return;
    library->PacketSetMaxLookahead(adapter);
    library->PacketSetBuff(adapter, quillutl::kCaptureDriverBufferBytes);
    library->PacketSetReadTimeout(adapter, quillutl::kCaptureReadTimeoutMs);
    library->PacketSetHwFilter(adapter, quillutl::kHwFilterPromiscuous);
    std::vector<std::uint8_t> buffer(kReadBuffer);
    std::uint64_t records = 0;
    const std::uint64_t cpuBefore = BothProcessesCpuNs(throughHost);
    for (auto _ : state) {
        quillutl::PacketReceiveRequest request{buffer.data(), kReadBuffer, 0, 0};
        if (!library->PacketReceivePacket(adapter, &request, true)) {
            state.SkipWithError("read failed");
            break;
        }
        records += CountRecords(buffer.data(), request.bytesReceived);
    }
    // Before the close, while the replay's thread still runs.
    const std::uint64_t cpu = BothProcessesCpuNs(throughHost) - cpuBefore;
    if (records != 0) {
        gCpuPerRecord[{size, throughHost}].push_back(static_cast<double>(cpu) /
                                                     static_cast<double>(records));
        state.counters["cpu_ns_per_record"] =
            static_cast<double>(cpu) / static_cast<double>(records);
    }
    library->PacketCloseAdapter(adapter);
    library->PacketUnloadDriver();
    devmgr::SetDriverHost(nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
    state.SetBytesProcessed(static_cast<std::int64_t>(records * size));
}

// The cost of one call and its reply, which every read pays: two control
// calls that return at once (the capture library's statistics).
// range(0): 1 through the host, 0 in this process.
void BM_Call(benchmark::State& state) {
    const bool throughHost = state.range(0) != 0;
    auto library = quillutl::MakeLibrary();
    quillutl::AdapterHandle adapter = OpenReplay(state, *library, throughHost, u"REPLAY1");
    if (adapter == nullptr)
        return;
    std::uint64_t calls = 0;
    const std::uint64_t cpuBefore = BothProcessesCpuNs(throughHost);
    for (auto _ : state) {
        quillutl::PacketStats stats{};
        if (!library->PacketGetStats(adapter, &stats)) {
            state.SkipWithError("statistics failed");
            break;
        }
        calls += 2;
    }
    const std::uint64_t cpu = BothProcessesCpuNs(throughHost) - cpuBefore;
    if (calls != 0)
        gCpuPerRecord[{0, throughHost}].push_back(static_cast<double>(cpu) /
                                                  static_cast<double>(calls));
    library->PacketCloseAdapter(adapter);
    library->PacketUnloadDriver();
    devmgr::SetDriverHost(nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}

BENCHMARK(BM_Call)->ArgNames({"host"})->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);

BENCHMARK(BM_Receive)
    ->ArgNames({"frame", "host"})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({1514, 0})
    ->Args({1514, 1})
    ->UseRealTime()
    ->MinTime(1.0);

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
    std::printf("\nrecords per second through PacketReceivePacket, driver in quillet-devhost / "
                "driver in this process (target 0.8 or more):\n");
    for (const char* size : {"64", "1514"}) {
        const std::string base = std::string("BM_Receive/frame:") + size;
        const auto* local = reporter.Find(base + "/host:0/min_time:1.000/real_time");
        const auto* host = reporter.Find(base + "/host:1/min_time:1.000/real_time");
        if (local == nullptr || host == nullptr || local->itemsPerSecond == 0)
            continue;
        std::printf("  %4s-byte frames: in process %6.3f Mrecords/s, through the host %6.3f "
                    "Mrecords/s, ratio %.3f\n",
                    size, local->itemsPerSecond / 1e6, host->itemsPerSecond / 1e6,
                    host->itemsPerSecond / local->itemsPerSecond);
    }
    std::printf("\nCPU time per record, every thread of this process and of the host (target "
                "1.25 or less):\n");
    for (std::uint32_t size : {64u, 1514u, 0u}) {
        const auto local = quillet::gCpuPerRecord.find({size, false});
        const auto host = quillet::gCpuPerRecord.find({size, true});
        if (local == quillet::gCpuPerRecord.end() || host == quillet::gCpuPerRecord.end())
            continue;
        const double inProcess = quillet::Median(local->second);
        const double hosted = quillet::Median(host->second);
        if (inProcess == 0)
            continue;
        std::printf("  %15s: in process %7.1f ns, through the host %7.1f ns, ratio %.3f\n",
                    size == 0 ? "a call" : (std::to_string(size) + "-byte frames").c_str(),
                    inProcess, hosted, hosted / inProcess);
    }
    if (const auto* local = reporter.Find("BM_Call/host:0/min_time:1.000/real_time"),
        *host = reporter.Find("BM_Call/host:1/min_time:1.000/real_time");
        local != nullptr && host != nullptr && local->itemsPerSecond != 0 &&
        host->itemsPerSecond != 0)
        std::printf("\ntime per call: in process %.0f ns, through the host %.0f ns\n",
                    1e9 / local->itemsPerSecond, 1e9 / host->itemsPerSecond);
    benchmark::Shutdown();
    quillet::Cleanup();
    return 0;
}
