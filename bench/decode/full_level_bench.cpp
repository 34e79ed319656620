// The full decoding level's rows against the classic level's, over capture
// files of a million frames each, read as quillet-cli -r reads them (the
// capture-file reader's window, then the row):
//   - IPv4 frames of the system's kinds (untagged Ethernet: TCP, UDP, ICMP,
//     ARP): the full level must stay within 1.15 times the classic level;
//   - today's mix (IPv6 and IPv4, DNS, TLS, HTTP, QUIC, ICMPv6, VLAN tags),
//     for the record.
// And the allocations per row of the full level in steady state (after one
// pass over the mix), which must be 0.
//
//   full_level_bench [FRAMES]        (default 1,000,000)
//   full_level_bench FRAMES ipv4|modern classic|full
//       one reading of one file at one level and nothing else, to run under
//       a profiler (valgrind --tool=callgrind --toggle-collect=...).

#include "app/decode/format_packet_row.h"
#include "bench/decode/modern_mix.h"
#include "capfile/capture_file_reader.h"
#include "cli/row_output.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::atomic<std::uint64_t> allocations{0};

// The row quillet-cli keeps from one packet to the next, cleared before each
// packet as quillet-cli clears it.
using ReusedRow = quillet::cli::RowTexts;

// The row of every packet left in `reader`, made as quillet-cli -r makes it.
void RowsOfEveryPacket(quillet::capfile::CaptureFileReader& reader, ReusedRow& row,
                       quillet::PacketStatistics& counters, quillet::DecodeLevel level) {
    quillet::capfile::Packet packet;
    while (reader.Next(&packet) == quillet::capfile::ReadStatus::Packet) {
        quillet::CaptureRecordHeader header;
        header.capturedLength = packet.CapturedLength();
        header.wireLength = packet.wireLength;
        header.link = packet.link;
        row.Clear();
        quillet::FormatPacketRow(header, quillet::ByteView(packet.bytes), row, &counters, level);
    }
}

// Seconds of one reading of `file`, each packet's row made at `level`.
double Time(const std::filesystem::path& file, quillet::DecodeLevel level) {
    ReusedRow row;
    quillet::PacketStatistics counters;
    auto reader = quillet::capfile::CaptureFileReader::Open(file.string());
    if (!reader)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    RowsOfEveryPacket(*reader, row, counters, level);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// The fastest of `passes` readings at each level, the levels taking turns:
// on a shared machine a busy spell then slows both alike, where passes of
// one level after those of the other would put it on one level alone.
std::pair<double, double> FastestOfEach(const std::filesystem::path& file, int passes) {
    double classic = 1e30, full = 1e30;
    for (int p = 0; p < passes; ++p) {
        classic = std::min(classic, Time(file, quillet::DecodeLevel::Classic));
        full = std::min(full, Time(file, quillet::DecodeLevel::Full));
    }
    return {classic, full};
}

// The allocations of the second of two readings at the full level.
std::uint64_t AllocationsOfAPass(const std::filesystem::path& file) {
    ReusedRow row;
    quillet::PacketStatistics counters;
    auto reader = quillet::capfile::CaptureFileReader::Open(file.string());
    if (!reader)
        return 0;
    std::uint64_t before = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // The caches, the row's strings and the reader's window have
            // reached their sizes.
            if (!reader->Rewind())
                return 0;
            before = allocations.load();
        }
        RowsOfEveryPacket(*reader, row, counters, quillet::DecodeLevel::Full);
    }
    return allocations.load() - before;
}

} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    using quillet::DecodeLevel;
    using quillet::bench::MixProfile;
    std::uint32_t count = 1000000;
    const auto usage = [] {
        std::fprintf(stderr, "usage: full_level_bench [FRAMES [ipv4|modern classic|full]]\n");
        return 2;
    };
    if (argc > 1) {
        const char* end = argv[1] + std::strlen(argv[1]);
        if (std::from_chars(argv[1], end, count).ptr != end)
            return usage();
    }
    if (argc != 1 && argc != 2 && argc != 4)
        return usage();
    const bool profileOnly = argc == 4;
    MixProfile onlyProfile = MixProfile::Ipv4;
    DecodeLevel onlyLevel = DecodeLevel::Full;
    if (profileOnly) {
        const std::string_view file = argv[2], level = argv[3];
        if ((file != "ipv4" && file != "modern") || (level != "classic" && level != "full"))
            return usage();
        onlyProfile = file == "ipv4" ? MixProfile::Ipv4 : MixProfile::Modern;
        onlyLevel = level == "full" ? DecodeLevel::Full : DecodeLevel::Classic;
    }
    constexpr int kPasses = 7;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("full_level_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto ipv4 = folder / "ipv4.cap";
    const auto modern = folder / "modern.cap";
    if (profileOnly) {
        const auto file = onlyProfile == MixProfile::Ipv4 ? ipv4 : modern;
        const bool written =
            quillet::bench::WriteMix(file, onlyProfile, quillet::LinkKind::Ethernet, count);
        if (written)
            Time(file, onlyLevel);
        std::filesystem::remove_all(folder);
        return written ? 0 : 1;
    }
    if (!quillet::bench::WriteMix(ipv4, MixProfile::Ipv4, quillet::LinkKind::Ethernet, count) ||
        !quillet::bench::WriteMix(modern, MixProfile::Modern, quillet::LinkKind::Ethernet, count)) {
        std::fprintf(stderr, "full_level_bench: cannot write the capture files in %s\n",
                     folder.c_str());
        return 1;
    }

    // One reading first, so both levels meet the same cached texts and a
    // file in the page cache.
    Time(ipv4, DecodeLevel::Full);
    const auto [classic, full] = FastestOfEach(ipv4, kPasses);
    std::printf("IPv4 file, %u frames: classic %.1f ns/row, full %.1f ns/row, full/classic %.3f "
                "(goal at most 1.15)\n",
                count, classic * 1e9 / count, full * 1e9 / count, full / classic);

    Time(modern, DecodeLevel::Full);
    const auto [modernClassic, modernFull] = FastestOfEach(modern, kPasses);
    std::printf("modern file, %u frames: classic %.1f ns/row, full %.1f ns/row, full/classic "
                "%.3f\n",
                count, modernClassic * 1e9 / count, modernFull * 1e9 / count,
                modernFull / modernClassic);

    const std::uint64_t allocated = AllocationsOfAPass(modern);
    std::printf("full level, steady state: %llu allocations in %u rows (%.4f a row; goal 0)\n",
                static_cast<unsigned long long>(allocated), count,
                static_cast<double>(allocated) / count);
    std::filesystem::remove_all(folder);
    return 0;
}
