// The cost of the application layer per frame, over a mix of DNS, mDNS,
// DHCP, TLS, HTTP, QUIC and NTP frames and frames of no application
// protocol known here, each an Ethernet, IPv4 and TCP or UDP frame:
//
// - the Info line (AppendApplicationInfo) against the classic row of the
//   same frame (FormatPacketRow), and the full row that holds both;
// - the application's detail sections against the whole full listing;
// - allocations per frame once warm (goal: none).
//
//   cmake --build build --target app_layer_bench && ./build/bench/decode/app_layer_bench

#include "abi/capture_record.h"
#include "app/decode/application/application_layer.h"
#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "bench/driver/ratio_reporter.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {
std::atomic<std::uint64_t> g_allocations{0};
} // namespace

extern "C" void* malloc(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

using quillet::AppPayload;
using quillet::AppTransport;
using quillet::ByteView;
using quillet::CaptureRecordHeader;
using Bytes = std::vector<std::uint8_t>;

Bytes Be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
Bytes Name(std::initializer_list<std::string_view> labels) {
    Bytes out;
    for (std::string_view l : labels) {
        out.push_back(static_cast<std::uint8_t>(l.size()));
        out.insert(out.end(), l.begin(), l.end());
    }
    out.push_back(0);
    return out;
}

struct Frame {
    CaptureRecordHeader header;
    Bytes bytes;
    AppPayload app;
};

// Ethernet, IPv4 and a TCP or UDP header around `payload` (checksums left 0:
// the decoders only show them).
Frame MakeFrame(AppTransport transport, std::uint16_t src, std::uint16_t dst,
                const Bytes& payload) {
    Bytes l4 = transport == AppTransport::Udp
                   ? Cat({Be16(src), Be16(dst),
                          Be16(static_cast<std::uint16_t>(8 + payload.size())), Be16(0)})
                   : Cat({Be16(src), Be16(dst), Be32(1000), Be32(2000), Bytes{0x50, 0x18},
                          Be16(64240), Be16(0), Be16(0)});
    const std::size_t headers = l4.size();
    Bytes ip = Cat({Bytes{0x45, 0}, Be16(static_cast<std::uint16_t>(20 + headers + payload.size())),
                    Be16(1), Be16(0x4000),
                    Bytes{64, transport == AppTransport::Udp ? std::uint8_t{17} : std::uint8_t{6}},
                    Be16(0), Bytes{192, 168, 0, 5}, Bytes{10, 0, 0, 1}});
    Frame f;
    f.bytes = Cat({Bytes{0, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0x0a, 0x95, 0x9d, 0x68, 0x16},
                   Be16(0x0800), ip, l4, payload});
    f.header.capturedLength = static_cast<std::uint32_t>(f.bytes.size());
    f.header.wireLength = f.header.capturedLength;
    f.header.seconds = 1766000000;
    f.app = AppPayload{transport, src, dst,
                       ByteView(f.bytes.data() + 14 + 20 + headers, payload.size())};
    return f;
}

std::vector<Frame> MakeFrames() {
    Bytes question = Cat({Name({"www", "example", "org"}), Be16(1), Be16(1)});
    Bytes query = Cat({Be16(0x1a2b), Be16(0x0100), Be16(1), Be16(0), Be16(0), Be16(0), question});
    Bytes response = Cat({Be16(0x1a2b),
                          Be16(0x8180),
                          Be16(1),
                          Be16(3),
                          Be16(0),
                          Be16(0),
                          question,
                          Be16(0xc00c),
                          Be16(5),
                          Be16(1),
                          Be32(300),
                          Be16(2),
                          Be16(0xc010),
                          Be16(0xc010),
                          Be16(1),
                          Be16(1),
                          Be32(300),
                          Be16(4),
                          Bytes{93, 184, 216, 34},
                          Be16(0xc010),
                          Be16(1),
                          Be16(1),
                          Be32(300),
                          Be16(4),
                          Bytes{93, 184, 216, 35}});
    Bytes mdns = Cat({Be16(0), Be16(0), Be16(1), Be16(0), Be16(0), Be16(0),
                      Name({"_ipp", "_tcp", "local"}), Be16(12), Be16(0x8001)});
    Bytes dhcp = Cat({Bytes{1, 1, 6, 0}, Be32(0x3903f326), Bytes(20, 0),
                      Bytes{0, 0x11, 0x22, 0x33, 0x44, 0x55}, Bytes(202, 0),
                      Bytes{99, 130, 83, 99, 53, 1, 1, 50, 4, 192, 168, 0, 10, 12, 4}, Text("host"),
                      Bytes{55, 3, 1, 3, 6, 255}});
    Bytes sni = Cat({Bytes{0}, Be16(11), Text("example.org")});
    Bytes extensions = Cat({Be16(0), Be16(static_cast<std::uint16_t>(sni.size() + 2)),
                            Be16(static_cast<std::uint16_t>(sni.size())), sni, Be16(43), Be16(5),
                            Bytes{4, 3, 4, 3, 3}});
    Bytes helloBody = Cat({Be16(0x0303), Bytes(32, 7), Bytes{32}, Bytes(32, 9), Be16(4),
                           Be16(0x1301), Be16(0x1302), Bytes{1, 0},
                           Be16(static_cast<std::uint16_t>(extensions.size())), extensions});
    Bytes handshake =
        Cat({Bytes{1, 0}, Be16(static_cast<std::uint16_t>(helloBody.size())), helloBody});
    Bytes clientHello =
        Cat({Bytes{22, 3, 1}, Be16(static_cast<std::uint16_t>(handshake.size())), handshake});
    Bytes appData = Cat({Bytes{23, 3, 3}, Be16(600), Bytes(600, 0x5a)});
    Bytes get = Text("GET /index.html HTTP/1.1\r\nHost: example.org\r\nUser-Agent: "
                     "bench\r\nAccept: */*\r\n\r\n");
    Bytes ok = Text("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello");
    Bytes quic = Cat({Bytes{0xc3}, Be32(1), Bytes{8, 1, 2, 3, 4, 5, 6, 7, 8}, Bytes{0}, Bytes{0},
                      Be16(0x4000 | 1100), Bytes(1100, 0x33)});
    Bytes ntp =
        Cat({Bytes{0x24, 2, 6, 0xec}, Be32(0x400), Be32(0x10000), Bytes{10, 0, 0, 1}, Bytes(16, 0),
             Be32(3913056000u), Be32(0), Be32(3913056001u), Be32(0x80000000)});
    Bytes other = Bytes(200, 0x61);
    return {MakeFrame(AppTransport::Udp, 40000, 53, query),
            MakeFrame(AppTransport::Udp, 53, 40000, response),
            MakeFrame(AppTransport::Udp, 5353, 5353, mdns),
            MakeFrame(AppTransport::Udp, 68, 67, dhcp),
            MakeFrame(AppTransport::Tcp, 40000, 443, clientHello),
            MakeFrame(AppTransport::Tcp, 443, 40000, appData),
            MakeFrame(AppTransport::Tcp, 40000, 80, get),
            MakeFrame(AppTransport::Tcp, 80, 40000, ok),
            MakeFrame(AppTransport::Udp, 40000, 443, quic),
            MakeFrame(AppTransport::Udp, 123, 40000, ntp),
            MakeFrame(AppTransport::Tcp, 40000, 22, other),
            MakeFrame(AppTransport::Udp, 40000, 9999, other)};
}

const std::vector<Frame>& Frames() {
    static const std::vector<Frame> kFrames = MakeFrames();
    return kFrames;
}

struct DiscardingRow : quillet::PacketRow {
    std::size_t total = 0;
    void SetColumnText(int, std::string_view text) override { total += text.size(); }
};

// Runs `perFrame` over every frame once to warm, then as the benchmark's
// body, and counts the allocations of the timed part per frame.
template <typename PerFrame>
void PerFrameLoop(benchmark::State& state, PerFrame perFrame) {
    const std::vector<Frame>& frames = Frames();
    for (const Frame& f : frames)
        perFrame(f);
    const std::uint64_t before = g_allocations.load();
    std::int64_t count = 0;
    for (auto _ : state) {
        for (const Frame& f : frames)
            perFrame(f);
        count += static_cast<std::int64_t>(frames.size());
    }
    state.SetItemsProcessed(count);
    state.counters["allocs/frame"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(count);
}

void BM_ClassicRow(benchmark::State& state) {
    DiscardingRow row;
    PerFrameLoop(state, [&row](const Frame& f) {
        quillet::FormatPacketRow(f.header, ByteView(f.bytes.data(), f.bytes.size()), row, nullptr,
                                 quillet::DecodeLevel::Classic);
    });
    benchmark::DoNotOptimize(row.total);
}
BENCHMARK(BM_ClassicRow);

void BM_FullRow(benchmark::State& state) {
    DiscardingRow row;
    PerFrameLoop(state, [&row](const Frame& f) {
        quillet::FormatPacketRow(f.header, ByteView(f.bytes.data(), f.bytes.size()), row, nullptr,
                                 quillet::DecodeLevel::Full);
    });
    benchmark::DoNotOptimize(row.total);
}
BENCHMARK(BM_FullRow);

void BM_ApplicationInfo(benchmark::State& state) {
    std::string info;
    std::size_t total = 0;
    PerFrameLoop(state, [&](const Frame& f) {
        info.clear();
        quillet::AppendApplicationInfo(f.app, info);
        total += info.size();
    });
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_ApplicationInfo);

void BM_ApplicationDetails(benchmark::State& state) {
    quillet::DetailLines lines;
    std::size_t total = 0;
    PerFrameLoop(state, [&](const Frame& f) {
        lines.Clear();
        quillet::AppendApplicationDetails(f.app, lines);
        total += lines.size();
    });
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_ApplicationDetails);

void BM_FullDetails(benchmark::State& state) {
    quillet::DetailLines lines;
    std::size_t total = 0;
    PerFrameLoop(state, [&](const Frame& f) {
        lines.Clear();
        quillet::FormatPacketDetails(f.header, ByteView(f.bytes.data(), f.bytes.size()), lines, 0,
                                     quillet::DecodeLevel::Full);
        total += lines.size();
    });
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_FullDetails);

void PrintRatio(const quillet::bench::RatioReporter& r, const char* what, const char* part,
                const char* whole) {
    const auto* a = r.Find(part);
    const auto* b = r.Find(whole);
    if (a == nullptr || b == nullptr || b->nanosecondsPerIteration == 0)
        return;
    std::printf("%s: %.2f\n", what, a->nanosecondsPerIteration / b->nanosecondsPerIteration);
}

} // namespace

int main(int argc, char** argv) {
    // No name server is asked: the rows use the no-look-up texts only, and the
    // listing's look-ups get no answer.
    quillet::SetHostNameResolver(
        [](const std::uint8_t*) -> std::optional<std::string> { return std::nullopt; });
    benchmark::Initialize(&argc, argv);
    quillet::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "Info line / classic row", "BM_ApplicationInfo", "BM_ClassicRow");
    PrintRatio(reporter, "full row / classic row", "BM_FullRow", "BM_ClassicRow");
    PrintRatio(reporter, "application details / full listing", "BM_ApplicationDetails",
               "BM_FullDetails");
    benchmark::Shutdown();
    return 0;
}
