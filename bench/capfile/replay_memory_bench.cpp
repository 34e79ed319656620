// Resident memory and pace of the replay adapter, each against a reference
// measured in the same run:
//   memory: the peak resident set of a process that replays a capture file of
//     about 1 GiB once, flat out, through the NDIS layer to a protocol that
//     counts the frames, against the same for a file of about 10 MiB (the
//     replay reads through a bounded window, so the ratio stays near 1);
//   pace: the time a recorded-pace replay of a file spanning two seconds
//     takes from its first frame to its last, against the file's own span.
//
//   build/bench/capfile/replay_memory_bench [FOLDER]
//
// The files are written to FOLDER (default: a new folder under the temporary
// folder) and removed again.

#include "bench/capture/traffic_mix.h"
#include "capfile/capture_file_reader.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/ndis_start.h"
#include "platform/ndis/replay_miniport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

struct Counter {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::int64_t> firstNs{0};
    std::atomic<std::int64_t> lastNs{0};
    std::atomic<int> completions{0};
    NdisHandle binding = nullptr;
};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The peak resident set of this process, in KiB (VmHWM).
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::uint64_t FramesIn(const std::filesystem::path& file) {
    auto reader = capfile::CaptureFileReader::Open(file.string());
    std::uint64_t n = 0;
    capfile::Packet p;
    while (reader && reader->Next(&p) == capfile::ReadStatus::Packet)
        ++n;
    return n;
}

struct ReplayResult {
    long peakKiB = -1;
    double firstToLastSeconds = 0;
    std::uint64_t frames = 0;
};

// Replays `file` once through the layer to a counting protocol, in a child
// process of its own so that its peak resident set is its own.
ReplayResult ReplayInChild(const std::filesystem::path& file, ReplayPace pace,
                           std::uint64_t expected) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        NdisStartOptions options;
        options.liveAdapters = false;
        options.sampleAdapter = false;
        options.environmentReplays = false;
        NdisStart(options);
        AddReplayAdapter("BENCH1", "Replay bench", file, {pace, false});
        static Counter counter;
        NdisProtocolCharacteristics c;
        c.openAdapterCompleteHandler = [](NdisHandle ctx, NdisStatus, NdisStatus) {
            static_cast<Counter*>(ctx)->completions++;
        };
        c.closeAdapterCompleteHandler = [](NdisHandle ctx, NdisStatus) {
            static_cast<Counter*>(ctx)->completions++;
        };
        c.requestCompleteHandler = [](NdisHandle ctx, NdisRequestBlock*, NdisStatus) {
            static_cast<Counter*>(ctx)->completions++;
        };
        c.receiveHandler = [](NdisHandle ctx, NdisHandle, const void*, std::uint32_t, const void*,
                              std::uint32_t, std::uint32_t) -> NdisStatus {
            auto* k = static_cast<Counter*>(ctx);
            const std::int64_t now = NowNs();
            if (k->frames.fetch_add(1) == 0)
                k->firstNs = now;
            k->lastNs = now;
            return NDIS_STATUS_SUCCESS;
        };
        std::u16string name = u"BENCH";
        c.name.buffer = name.data();
        c.name.length = static_cast<std::uint16_t>(name.size() * 2);
        c.name.maximumLength = static_cast<std::uint16_t>(c.name.length + 2);
        NdisHandle protocol = nullptr;
        NdisStatus status = NDIS_STATUS_FAILURE;
        NdisRegisterProtocol(&status, &protocol, &c, sizeof c);
        std::u16string adapter = u"BENCH1";
        NdisString s;
        s.buffer = adapter.data();
        s.length = static_cast<std::uint16_t>(adapter.size() * 2);
        s.maximumLength = static_cast<std::uint16_t>(s.length + 2);
        const NdisMedium media[] = {NdisMedium::Medium802_3};
        std::uint32_t selected = 0;
        NdisStatus openError = 0;
        NdisOpenAdapter(&status, &openError, &counter.binding, &selected, media, 1, protocol,
                        &counter, &s, 0, nullptr);
        while (status == NDIS_STATUS_PENDING && counter.completions.load() == 0)
            std::this_thread::yield();
        std::uint8_t filter[4] = {0x20, 0, 0, 0}; // promiscuous
        NdisRequestBlock request;
        request.requestType = NdisRequestType::SetInformation;
        request.oid = OID_GEN_CURRENT_PACKET_FILTER;
        request.informationBuffer = filter;
        request.informationBufferLength = 4;
        NdisRequest(&status, counter.binding, &request);
        const auto giveUp = Clock::now() + std::chrono::minutes(10);
        while (counter.frames.load() < expected && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ReplayResult r;
        r.peakKiB = PeakResidentKiB();
        r.frames = counter.frames.load();
        r.firstToLastSeconds = static_cast<double>(counter.lastNs - counter.firstNs) / 1e9;
        if (::write(fds[1], &r, sizeof r) != sizeof r)
            std::_Exit(1);
        std::_Exit(0); // the layer's threads are not wound down: the figure is taken
    }
    ::close(fds[1]);
    ReplayResult r;
    if (::read(fds[0], &r, sizeof r) != sizeof r)
        r = {};
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return r;
}

// A classic file of `frames` frames of one `size`-byte UDP-like frame each,
// `gapMicros` apart.
void WritePacedFile(const std::filesystem::path& path, std::uint32_t frames,
                    std::uint32_t gapMicros) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        out.write(b, 4);
    };
    u32(0xA1B2C3D4);
    u32(0x00040002);
    u32(0);
    u32(0);
    u32(65535);
    u32(1);
    std::string frame(60, '\0');
    frame[12] = '\x88';
    frame[13] = '\xB5';
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(i) * gapMicros;
        u32(static_cast<std::uint32_t>(1000 + t / 1000000));
        u32(static_cast<std::uint32_t>(t % 1000000));
        u32(60);
        u32(60);
        out.write(frame.data(), 60);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillet-replay-XXXXXX");
        folder = ::mkdtemp(pattern.data());
    }
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const auto f = folder / var;
        std::filesystem::create_directories(f);
        std::filesystem::permissions(f, std::filesystem::perms::owner_all);
        ::setenv(var, f.c_str(), 1);
    }

    // Frames of the mix average a few hundred bytes: size the files from a sample.
    const auto small = folder / "small.cap";
    constexpr std::uint32_t kSmallFrames = 20000;
    bench::WriteTrafficMix(small, kSmallFrames);
    const double perFrame = static_cast<double>(std::filesystem::file_size(small)) / kSmallFrames;
    const auto big = folder / "big.cap";
    const auto bigFrames = static_cast<std::uint32_t>((1u << 30) / perFrame) + 1;
    if (!bench::WriteTrafficMix(big, bigFrames, 2)) {
        std::fprintf(stderr, "replay_memory_bench: cannot write %s\n", big.c_str());
        return 1;
    }
    const auto sizeBig = std::filesystem::file_size(big);
    const auto sizeSmall = std::filesystem::file_size(small);

    const auto t0 = Clock::now();
    const ReplayResult rb = ReplayInChild(big, ReplayPace::FlatOut, FramesIn(big));
    const double bigSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const ReplayResult rs = ReplayInChild(small, ReplayPace::FlatOut, FramesIn(small));
    std::printf("replay of %.2f GiB (%llu frames, %.1f s): peak resident %.1f MiB\n",
                static_cast<double>(sizeBig) / (1u << 30),
                static_cast<unsigned long long>(rb.frames), bigSeconds, rb.peakKiB / 1024.0);
    std::printf("replay of %.1f MiB (%llu frames): peak resident %.1f MiB\n",
                static_cast<double>(sizeSmall) / (1u << 20),
                static_cast<unsigned long long>(rs.frames), rs.peakKiB / 1024.0);
    if (rs.peakKiB > 0)
        std::printf("peak resident 1 GiB file / 10 MiB file: %.3f\n",
                    static_cast<double>(rb.peakKiB) / static_cast<double>(rs.peakKiB));

    // Pace: 2,001 frames 1 ms apart span two seconds.
    const auto paced = folder / "paced.cap";
    WritePacedFile(paced, 2001, 1000);
    const ReplayResult rp = ReplayInChild(paced, ReplayPace::Recorded, 2001);
    std::printf("recorded pace: %llu frames, first to last %.3f s of the file's 2.000 s: %.3f\n",
                static_cast<unsigned long long>(rp.frames), rp.firstToLastSeconds,
                rp.firstToLastSeconds / 2.0);

    if (argc <= 1) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
