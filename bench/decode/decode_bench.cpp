// Rows and detail listings per second over the frames of the bundled sample
// capture (data/sample.cap; generated frames when it is missing), with warm
// caches, and the bytes allocated per row once warm.
//
//   cmake --build build --target decode_bench && ./build/bench/decode/decode_bench
//
// BM_PrintPacketDetails counts the allocations of quillet-cli --details per
// packet and per detail line (goal: none once warm).
//
// The reference formats the same summary text with snprintf straight from the
// frame bytes, without caches, rows or counters: the ratio printed at the end
// is row time / reference time.

#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "app/decode/protocol_names.h"
#include "base/bytes.h"
#include "cli/fields/field_formatters.h"
#include "cli/row_formatter.h"
#include "cli/row_output.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Every allocation of the process is counted: the C library's allocator is
// wrapped, so operator new, the caches' calloc and anything else show up.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_allocatedBytes{0};
} // namespace

extern "C" void* malloc(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(n, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(count * size, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(n, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

using quillet::ByteView;
using quillet::CaptureRecordHeader;

struct Frame {
    CaptureRecordHeader header;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> record; // as stored: header, then the bytes
};

// A minimal reader of the capture file's format (microsecond variant, either
// byte order) for the benchmark's input.
std::vector<Frame> ReadCaptureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    std::vector<Frame> frames;
    if (file.size() < 24)
        return frames;
    bool swapped = quillet::LoadLe32(file.data()) == 0xd4c3b2a1;
    if (!swapped && quillet::LoadLe32(file.data()) != 0xa1b2c3d4)
        return frames;
    auto u32 = [&](std::size_t at) {
        return swapped ? quillet::LoadBe32(file.data() + at) : quillet::LoadLe32(file.data() + at);
    };
    for (std::size_t at = 24; at + 16 <= file.size();) {
        std::uint32_t captured = u32(at + 8);
        if (captured > file.size() - at - 16)
            break;
        Frame f;
        f.header.seconds = u32(at);
        f.header.microseconds = u32(at + 4);
        f.header.capturedLength = captured;
        f.header.wireLength = u32(at + 12);
        f.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 16),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 16 + captured));
        frames.push_back(std::move(f));
        at += 16 + captured;
    }
    return frames;
}

// Stand-in traffic when the sample capture is missing: TCP, UDP and ARP
// between a handful of hosts.
std::vector<Frame> GenerateFrames() {
    std::vector<Frame> frames;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> b(60, 0);
        for (int k = 0; k < 6; ++k) {
            b[k] = static_cast<std::uint8_t>(0x10 + k);
            b[6 + k] = static_cast<std::uint8_t>(0x20 + k + i % 7);
        }
        if (i % 10 == 9) {
            quillet::StoreBe16(&b[12], 0x0806);
            std::uint8_t arp[] = {0, 1, 8, 0, 6, 4, 0, 1};
            std::memcpy(&b[14], arp, sizeof arp);
            b[28] = 192, b[29] = 168, b[31] = static_cast<std::uint8_t>(i % 5);
            b[38] = 192, b[39] = 168, b[41] = 1;
        } else {
            quillet::StoreBe16(&b[12], 0x0800);
            b[14] = 0x45;
            quillet::StoreBe16(&b[16], 46);
            b[23] = i % 2 == 0 ? 6 : 17;
            b[26] = 192, b[27] = 168, b[29] = static_cast<std::uint8_t>(i % 5);
            b[30] = 10, b[33] = static_cast<std::uint8_t>(1 + i % 3);
            quillet::StoreBe16(&b[34], static_cast<std::uint16_t>(40000 + i % 11));
            quillet::StoreBe16(&b[36], i % 2 == 0 ? 443 : 53);
            b[46] = 0x50;
        }
        Frame f;
        f.header.seconds = 1766000000 + static_cast<std::uint32_t>(i);
        f.header.capturedLength = 60;
        f.header.wireLength = 60;
        f.bytes = std::move(b);
        frames.push_back(std::move(f));
    }
    return frames;
}

std::optional<std::string> NoNames(const std::uint8_t*) {
    return std::nullopt;
}

const std::vector<Frame>& Frames() {
    static const std::vector<Frame> kFrames = [] {
        quillet::SetHostNameResolver(&NoNames); // no name server in a benchmark
        quillet::BuildProtocolNames();
        std::vector<Frame> f =
            ReadCaptureFile(std::string(QUILLET_SOURCE_DIR) + "/data/sample.cap");
        if (f.empty())
            f = GenerateFrames();
        for (Frame& frame : f) {
            frame.record.resize(quillet::kCaptureRecordHeaderSize + frame.bytes.size());
            quillet::StoreCaptureRecordHeader(frame.record.data(), frame.header);
            std::copy(frame.bytes.begin(), frame.bytes.end(), frame.record.begin() + 20);
        }
        return f;
    }();
    return kFrames;
}

// A row that keeps its two texts in fixed buffers, as a list control would
// copy them; it allocates nothing.
struct FixedRow : quillet::PacketRow {
    char columns[3][256];
    void SetColumnText(int column, std::string_view text) override {
        std::size_t n = std::min(text.size(), sizeof columns[column] - 1);
        std::memcpy(columns[column], text.data(), n);
        columns[column][n] = '\0';
    }
};

void BM_FormatPacketRow(benchmark::State& state) {
    const std::vector<Frame>& frames = Frames();
    FixedRow row;
    quillet::PacketStatistics counters;
    for (const Frame& f : frames) // warm the caches
        quillet::FormatPacketRow(f.header, ByteView(f.bytes.data(), f.bytes.size()), row,
                                 &counters);
    std::uint64_t allocationsBefore = g_allocations.load();
    std::uint64_t bytesBefore = g_allocatedBytes.load();
    std::int64_t rows = 0;
    for (auto _ : state) {
        for (const Frame& f : frames) {
            quillet::FormatPacketRow(f.header, ByteView(f.bytes.data(), f.bytes.size()), row,
                                     &counters);
            benchmark::DoNotOptimize(row.columns[1][0]);
        }
        rows += static_cast<std::int64_t>(frames.size());
    }
    state.SetItemsProcessed(rows);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["allocs/row"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) / static_cast<double>(rows);
    state.counters["bytes/row"] =
        static_cast<double>(g_allocatedBytes.load() - bytesBefore) / static_cast<double>(rows);
    state.counters["ns/row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatPacketRow);

// The reference: the summary of an IPv4 frame printed with snprintf from the
// bytes, nothing cached, nothing counted.
void BM_ReferenceSnprintfSummary(benchmark::State& state) {
    const std::vector<Frame>& frames = Frames();
    char text[128];
    std::int64_t rows = 0;
    for (auto _ : state) {
        for (const Frame& f : frames) {
            const std::uint8_t* b = f.bytes.data();
            if (f.bytes.size() >= 38 && b[12] == 0x08 && b[13] == 0x00) {
                std::snprintf(text, sizeof text, "IP: %u.%u.%u.%u(%u) > %u.%u.%u.%u(%u)", b[26],
                              b[27], b[28], b[29], quillet::LoadBe16(b + 34), b[30], b[31], b[32],
                              b[33], quillet::LoadBe16(b + 36));
            } else if (f.bytes.size() >= 12) {
                std::snprintf(text, sizeof text, "%x:%x:%x:%x:%x:%x > %x:%x:%x:%x:%x:%x", b[6],
                              b[7], b[8], b[9], b[10], b[11], b[0], b[1], b[2], b[3], b[4], b[5]);
            }
            benchmark::DoNotOptimize(text[0]);
        }
        rows += static_cast<std::int64_t>(frames.size());
    }
    state.SetItemsProcessed(rows);
    state.counters["ns/row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceSnprintfSummary);

void BM_FormatPacketDetails(benchmark::State& state) {
    const std::vector<Frame>& frames = Frames();
    for (const Frame& f : frames) { // warm the caches
        quillet::DetailLines lines;
        quillet::FormatPacketDetails(ByteView(f.record.data(), f.record.size()), lines);
    }
    std::int64_t listings = 0;
    std::int64_t lineCount = 0;
    for (auto _ : state) {
        for (const Frame& f : frames) {
            quillet::DetailLines lines;
            quillet::FormatPacketDetails(ByteView(f.record.data(), f.record.size()), lines);
            lineCount += static_cast<std::int64_t>(lines.size());
            benchmark::DoNotOptimize(lines);
        }
        listings += static_cast<std::int64_t>(frames.size());
    }
    state.SetItemsProcessed(listings);
    state.counters["lines/listing"] =
        static_cast<double>(lineCount) / static_cast<double>(listings);
    state.counters["time/listing"] = benchmark::Counter(
        static_cast<double>(listings), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormatPacketDetails);

// One packet as quillet-cli shows it: the row's texts, then what `formatter`
// makes of the packet, into the tool's output buffer.
void ShowPacket(quillet::cli::OutputBuffer& out, quillet::cli::PacketFormatter& formatter,
                std::uint32_t number, const Frame& f, quillet::cli::RowTexts& row) {
    row.Clear();
    quillet::FormatPacketRow(f.header, ByteView(f.bytes.data(), f.bytes.size()), row);
    quillet::cli::ShownPacket shown;
    shown.number = number;
    shown.time = {f.header.seconds, f.header.microseconds * 1000u};
    shown.wireLength = f.header.wireLength;
    shown.captured = f.bytes;
    shown.summary = row.summary;
    shown.addresses = row.mac;
    formatter.Append(out.Text(), shown);
    out.FlushWhenFull();
}

// quillet-cli's classic rows with --details.
quillet::cli::CliOptions DetailRows() {
    quillet::cli::CliOptions o;
    o.rows = quillet::cli::RowStyle::Classic;
    o.details = true;
    o.decode = quillet::DecodeLevel::Classic;
    return o;
}

// What quillet-cli --details does per packet: the row and the detail lines
// into the tool's output buffer (written to /dev/null), with the allocations
// counted per packet and per detail line once warm.
void BM_PrintPacketDetails(benchmark::State& state) {
    const std::vector<Frame>& frames = Frames();
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        quillet::cli::OutputBuffer out(sink);
        quillet::cli::RowFormatter formatter(DetailRows());
        quillet::cli::RowTexts row;
        std::uint32_t number = 0;
        for (const Frame& f : frames) // warm the caches and the buffers
            ShowPacket(out, formatter, number++, f, row);
        std::int64_t lineCount = 0;
        for (const Frame& f : frames) {
            quillet::DetailLines one;
            quillet::FormatPacketDetails(f.header, ByteView(f.bytes.data(), f.bytes.size()), one);
            lineCount += static_cast<std::int64_t>(one.size());
        }
        std::uint64_t allocationsBefore = g_allocations.load();
        std::int64_t packets = 0;
        for (auto _ : state) {
            for (const Frame& f : frames)
                ShowPacket(out, formatter, number++, f, row);
            packets += static_cast<std::int64_t>(frames.size());
        }
        const double allocations = static_cast<double>(g_allocations.load() - allocationsBefore);
        state.SetItemsProcessed(packets);
        state.counters["allocs/packet"] = allocations / static_cast<double>(packets);
        state.counters["allocs/line"] =
            allocations / (static_cast<double>(packets) * static_cast<double>(lineCount) /
                           static_cast<double>(frames.size()));
        state.counters["lines/packet"] =
            static_cast<double>(lineCount) / static_cast<double>(frames.size());
    }
    std::fclose(sink);
}
BENCHMARK(BM_PrintPacketDetails);

// What quillet-cli -T json does per packet: the row's texts and the flat
// JSON object, with the allocations counted per packet once warm (the field
// storage is reused: a steady stream allocates nothing).
void BM_JsonObjects(benchmark::State& state) {
    const std::vector<Frame>& frames = Frames();
    std::FILE* sink = std::fopen("/dev/null", "w");
    {
        quillet::cli::OutputBuffer out(sink);
        quillet::cli::JsonFormatter formatter(false);
        quillet::cli::RowTexts row;
        std::uint32_t number = 0;
        for (const Frame& f : frames) // warm the caches and the buffers
            ShowPacket(out, formatter, number++, f, row);
        const std::uint64_t allocationsBefore = g_allocations.load();
        std::int64_t packets = 0;
        for (auto _ : state) {
            for (const Frame& f : frames)
                ShowPacket(out, formatter, number++, f, row);
            packets += static_cast<std::int64_t>(frames.size());
        }
        const double allocations = static_cast<double>(g_allocations.load() - allocationsBefore);
        state.SetItemsProcessed(packets);
        state.counters["allocs/packet"] = allocations / static_cast<double>(packets);
    }
    std::fclose(sink);
}
BENCHMARK(BM_JsonObjects);

// Prints the row's time against the reference's at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto perRow = r.counters.find("ns/row");
            if (r.run_type != Run::RT_Iteration || perRow == r.counters.end())
                continue;
            // The counter holds seconds per row once the run is finished.
            double ns = perRow->second.value * 1e9;
            if (r.benchmark_name().starts_with("BM_FormatPacketRow"))
                row_ = ns;
            else if (r.benchmark_name().starts_with("BM_ReferenceSnprintfSummary"))
                reference_ = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (row_ > 0 && reference_ > 0)
            std::printf("row / snprintf reference: %.2f (%.1f ns against %.1f ns a frame)\n",
                        row_ / reference_, row_, reference_);
    }

private:
    double row_ = 0;
    double reference_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
