// Nanoseconds per frame of the packet filter machine over a mix of frames,
// beside the same decisions made by plain C++ functions in the same run.
//
//   filter_machine_bench [--benchmark_min_time=0.5]
//
// Prints, for each program, the machine's time per frame divided by the
// native function's.

#include "base/bytes.h"
#include "bench/driver/ratio_reporter.h"
#include "driver/filter/filter_machine.h"
#include "driver/filter/prepared_filter.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quillet::driver {
namespace {

using namespace bpf;

// --- Frames -----------------------------------------------------------------

struct FrameSpec {
    std::uint16_t etherType = 0x0800;
    std::uint8_t protocol = 6;
    std::uint8_t ihlWords = 5;
    std::uint16_t fragment = 0; // flags and offset word
    std::uint32_t source = 0xC0A80001;
    std::uint16_t sourcePort = 40000;
    std::uint16_t destinationPort = 80;
    std::uint16_t payload = 100;
};

std::vector<std::uint8_t> MakeFrame(const FrameSpec& frame) {
    const std::size_t ipHeader = frame.ihlWords * 4u;
    const std::size_t l4Header = frame.protocol == 6 ? 20 : 8;
    std::vector<std::uint8_t> f(14 + ipHeader + l4Header + frame.payload, 0);
    for (int i = 0; i < 6; ++i) {
        f[i] = static_cast<std::uint8_t>(0x02 + i);
        f[6 + i] = static_cast<std::uint8_t>(0x12 + i);
    }
    StoreBe16(f.data() + 12, frame.etherType);
    if (frame.etherType != 0x0800)
        return f;
    std::uint8_t* ip = f.data() + 14;
    ip[0] = static_cast<std::uint8_t>(0x40 | frame.ihlWords);
    StoreBe16(ip + 2, static_cast<std::uint16_t>(f.size() - 14));
    StoreBe16(ip + 6, frame.fragment);
    ip[8] = 64;
    ip[9] = frame.protocol;
    StoreBe32(ip + 12, frame.source);
    StoreBe32(ip + 16, 0xC0A80002);
    std::uint8_t* l4 = ip + ipHeader;
    StoreBe16(l4, frame.sourcePort);
    StoreBe16(l4 + 2, frame.destinationPort);
    if (frame.protocol == 6)
        l4[12] = 0x50; // data offset 5 words
    return f;
}

std::vector<std::vector<std::uint8_t>> FrameMix() {
    std::vector<std::vector<std::uint8_t>> mix;
    mix.push_back(MakeFrame({}));                                                     // TCP to 80
    mix.push_back(MakeFrame({.sourcePort = 80, .destinationPort = 51000}));           // TCP from 80
    mix.push_back(MakeFrame({.destinationPort = 443, .payload = 900}));               // TCP to 443
    mix.push_back(MakeFrame({.protocol = 17, .destinationPort = 53, .payload = 40})); // DNS
    mix.push_back(MakeFrame({.etherType = 0x0806, .payload = 28}));                   // ARP
    mix.push_back(MakeFrame({.etherType = 0x86DD, .payload = 60}));                   // IPv6
    mix.push_back(MakeFrame({.fragment = 0x00B9}));                     // later fragment
    mix.push_back(MakeFrame({.ihlWords = 6, .destinationPort = 8080})); // IP options
    mix.push_back(MakeFrame({.source = 0x0A000001}));                   // from 10/8
    mix.push_back(MakeFrame({.payload = 0}));                           // TCP to 80, no data
    return mix;
}

// --- Programs ---------------------------------------------------------------

// An instruction whose jumps name absolute targets; Assemble makes them relative.
struct Line {
    FilterInstruction insn;
    int trueTarget = -1;
    int falseTarget = -1;
};

std::vector<FilterInstruction> Assemble(const std::vector<Line>& lines) {
    std::vector<FilterInstruction> program;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FilterInstruction insn = lines[i].insn;
        if (lines[i].trueTarget >= 0) {
            insn.jt = static_cast<std::uint8_t>(lines[i].trueTarget - static_cast<int>(i) - 1);
            insn.jf = static_cast<std::uint8_t>(lines[i].falseTarget - static_cast<int>(i) - 1);
        }
        program.push_back(insn);
    }
    return program;
}

Line S(std::uint16_t code, std::uint32_t k = 0) {
    return {Stmt(code, k)};
}
Line J(std::uint16_t code, std::uint32_t k, int t, int f) {
    return {Stmt(code, k), t, f};
}

// "ip and tcp port 80" in the classic compiled form.
std::vector<FilterInstruction> TcpPort80Program() {
    constexpr int kAccept = 11, kReject = 12;
    return Assemble({
        S(kLd | kH | kAbs, 12),                    // 0
        J(kJmp | kJeq | kK, 0x0800, 2, kReject),   // 1
        S(kLd | kB | kAbs, 23),                    // 2
        J(kJmp | kJeq | kK, 6, 4, kReject),        // 3
        S(kLd | kH | kAbs, 20),                    // 4
        J(kJmp | kJset | kK, 0x1FFF, kReject, 6),  // 5
        S(kLdx | kB | kMsh, 14),                   // 6
        S(kLd | kH | kInd, 14),                    // 7
        J(kJmp | kJeq | kK, 80, kAccept, 9),       // 8
        S(kLd | kH | kInd, 16),                    // 9
        J(kJmp | kJeq | kK, 80, kAccept, kReject), // 10
        S(kRet | kK, 65535),                       // 11
        S(kRet | kK, 0),                           // 12
    });
}

// "ip and tcp and not src net 10/8 and (port 80 or port 8080) and the TCP
// segment carries data", with MSH, IND loads, scratch memory and arithmetic.
std::vector<FilterInstruction> LongerProgram() {
    constexpr int kCheckPayload = 16, kAccept = 30, kReject = 31;
    return Assemble({
        S(kLd | kH | kAbs, 12),                            // 0
        J(kJmp | kJeq | kK, 0x0800, 2, kReject),           // 1
        S(kLd | kB | kAbs, 23),                            // 2
        J(kJmp | kJeq | kK, 6, 4, kReject),                // 3
        S(kLd | kH | kAbs, 20),                            // 4
        J(kJmp | kJset | kK, 0x1FFF, kReject, 6),          // 5
        S(kLd | kW | kAbs, 26),                            // 6 source address
        S(kAlu | kAnd | kK, 0xFF000000),                   // 7
        J(kJmp | kJeq | kK, 0x0A000000, kReject, 9),       // 8
        S(kLdx | kB | kMsh, 14),                           // 9
        S(kLd | kH | kInd, 14),                            // 10 source port
        J(kJmp | kJeq | kK, 80, kCheckPayload, 12),        // 11
        J(kJmp | kJeq | kK, 8080, kCheckPayload, 13),      // 12
        S(kLd | kH | kInd, 16),                            // 13 destination port
        J(kJmp | kJeq | kK, 80, kCheckPayload, 15),        // 14
        J(kJmp | kJeq | kK, 8080, kCheckPayload, kReject), // 15
        S(kLd | kH | kAbs, 16),                            // 16 IP total length
        S(kSt, 0),                                         // 17
        S(kMisc | kTxa),                                   // 18 IP header length
        S(kSt, 1),                                         // 19
        S(kLd | kB | kInd, 26),                            // 20 TCP data offset byte
        S(kAlu | kRsh | kK, 4),                            // 21
        S(kAlu | kMul | kK, 4),                            // 22 TCP header length
        S(kMisc | kTax),                                   // 23
        S(kLd | kMem, 1),                                  // 24
        S(kAlu | kAdd | kX),                               // 25
        S(kMisc | kTax),                                   // 26
        S(kLd | kMem, 0),                                  // 27
        S(kAlu | kSub | kX),                               // 28 payload bytes
        J(kJmp | kJgt | kK, 0, kAccept, kReject),          // 29
        S(kRet | kK, 65535),                               // 30
        S(kRet | kK, 0),                                   // 31
    });
}

// --- The same decisions in C++ ------------------------------------------------

[[gnu::noinline]] std::uint32_t NativeAcceptAll(const std::uint8_t*, std::uint32_t) {
    return 65535;
}

[[gnu::noinline]] std::uint32_t NativeTcpPort80(const std::uint8_t* p, std::uint32_t length) {
    const ByteView v(p, length);
    if (v.Be16(12) != 0x0800 || v.U8(23) != 6)
        return 0;
    const auto fragment = v.Be16(20);
    if (!fragment || (*fragment & 0x1FFF) != 0)
        return 0;
    const auto ihl = v.U8(14);
    if (!ihl)
        return 0;
    const std::size_t x = 4u * (*ihl & 0x0F);
    if (v.Be16(x + 14) == 80 || v.Be16(x + 16) == 80)
        return 65535;
    return 0;
}

[[gnu::noinline]] std::uint32_t NativeLonger(const std::uint8_t* p, std::uint32_t length) {
    const ByteView v(p, length);
    if (v.Be16(12) != 0x0800 || v.U8(23) != 6)
        return 0;
    const auto fragment = v.Be16(20);
    if (!fragment || (*fragment & 0x1FFF) != 0)
        return 0;
    const auto source = v.Be32(26);
    if (!source || (*source & 0xFF000000) == 0x0A000000)
        return 0;
    const auto ihl = v.U8(14);
    if (!ihl)
        return 0;
    const std::uint32_t x = 4u * (*ihl & 0x0F);
    const auto sourcePort = v.Be16(x + 14);
    if (!sourcePort)
        return 0;
    if (*sourcePort != 80 && *sourcePort != 8080) {
        const auto destinationPort = v.Be16(x + 16);
        if (!destinationPort || (*destinationPort != 80 && *destinationPort != 8080))
            return 0;
    }
    const auto total = v.Be16(16);
    const auto offset = v.U8(x + 26);
    if (!total || !offset)
        return 0;
    const std::uint32_t payload = *total - (x + 4u * (*offset >> 4));
    return payload > 0 ? 65535 : 0;
}

struct Case {
    const char* name;
    std::vector<FilterInstruction> program;
    std::uint32_t (*native)(const std::uint8_t*, std::uint32_t);
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> kCases = {
        {"accept_all", {Stmt(kRet | kK, 65535)}, &NativeAcceptAll},
        {"ip_tcp_port_80", TcpPort80Program(), &NativeTcpPort80},
        {"longer_ind_msh", LongerProgram(), &NativeLonger},
    };
    return kCases;
}

const std::vector<std::vector<std::uint8_t>>& Frames() {
    static const auto kFrames = FrameMix();
    return kFrames;
}

// The receive path's form: the program prepared once when it is installed.
void BM_FilterMachine(benchmark::State& state) {
    const Case& c = Cases()[static_cast<std::size_t>(state.range(0))];
    const PreparedFilter prepared = *PreparedFilter::Prepare(c.program);
    std::uint64_t kept = 0;
    for (auto _ : state) {
        for (const auto& frame : Frames()) {
            const auto length = static_cast<std::uint32_t>(frame.size());
            kept += prepared.Run(frame.data(), length, length);
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Frames().size()));
    state.SetLabel(c.name);
}

// The checking interpreter over the raw instructions (RunFilter), for comparison.
void BM_FilterChecked(benchmark::State& state) {
    const Case& c = Cases()[static_cast<std::size_t>(state.range(0))];
    std::uint64_t kept = 0;
    for (auto _ : state) {
        for (const auto& frame : Frames()) {
            const auto length = static_cast<std::uint32_t>(frame.size());
            kept += RunFilter(c.program, frame.data(), length, length);
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Frames().size()));
    state.SetLabel(c.name);
}

void BM_Native(benchmark::State& state) {
    const Case& c = Cases()[static_cast<std::size_t>(state.range(0))];
    std::uint64_t kept = 0;
    for (auto _ : state) {
        for (const auto& frame : Frames())
            kept += c.native(frame.data(), static_cast<std::uint32_t>(frame.size()));
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Frames().size()));
    state.SetLabel(c.name);
}

BENCHMARK(BM_FilterMachine)->DenseRange(0, 2);
BENCHMARK(BM_FilterChecked)->DenseRange(0, 2);
BENCHMARK(BM_Native)->DenseRange(0, 2);

// Both forms must make the same decisions, or the comparison means nothing.
bool DecisionsAgree() {
    bool agree = true;
    for (const Case& c : Cases()) {
        for (const auto& frame : Frames()) {
            const auto length = static_cast<std::uint32_t>(frame.size());
            const std::uint32_t native = c.native(frame.data(), length);
            if (RunFilter(c.program, frame.data(), length, length) != native ||
                PreparedFilter::Prepare(c.program)->Run(frame.data(), length, length) != native) {
                std::fprintf(stderr, "%s: decisions differ\n", c.name);
                agree = false;
            }
        }
    }
    return agree;
}

} // namespace
} // namespace quillet::driver

int main(int argc, char** argv) {
    using namespace quillet::driver;
    if (!DecisionsAgree())
        return 1;
    benchmark::Initialize(&argc, argv);
    quillet::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nns per frame over a mix of %zu frames (prepared filter machine / native C++; "
                "checking interpreter in brackets):\n",
                Frames().size());
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const std::string index = std::to_string(i);
        const auto* machine = reporter.Find("BM_FilterMachine/" + index);
        const auto* native = reporter.Find("BM_Native/" + index);
        const auto* checked = reporter.Find("BM_FilterChecked/" + index);
        if (machine == nullptr || native == nullptr || machine->itemsPerSecond == 0 ||
            native->itemsPerSecond == 0)
            continue;
        const double machineNs = 1e9 / machine->itemsPerSecond;
        const double nativeNs = 1e9 / native->itemsPerSecond;
        const double checkedNs =
            checked != nullptr && checked->itemsPerSecond > 0 ? 1e9 / checked->itemsPerSecond : 0;
        std::printf("  %-16s %7.2f ns  %7.2f ns  ratio %.2f  (%7.2f ns, ratio %.2f)\n",
                    Cases()[i].name, machineNs, nativeNs, machineNs / nativeNs, checkedNs,
                    checkedNs / nativeNs);
    }
    benchmark::Shutdown();
    return 0;
}
