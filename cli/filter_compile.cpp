#include "cli/filter_compile.h"

#include <cstdio>
#include <pcap/pcap.h>

namespace quillet::cli {

std::optional<std::vector<driver::FilterInstruction>>
CompileFilterText(const std::string& text, std::uint32_t snapshotLength, std::string* error) {
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, static_cast<int>(snapshotLength));
    if (dead == nullptr) {
        *error = "Not enough memory available for the application. Memory allocation failed.";
        return std::nullopt;
    }
    bpf_program program{};
    if (pcap_compile(dead, &program, text.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        *error = pcap_geterr(dead);
        pcap_close(dead);
        return std::nullopt;
    }
    std::vector<driver::FilterInstruction> out;
    out.reserve(program.bf_len);
    for (unsigned i = 0; i < program.bf_len; ++i) {
        const bpf_insn& in = program.bf_insns[i];
        out.push_back(driver::FilterInstruction{in.code, in.jt, in.jf, in.k});
    }
    pcap_freecode(&program);
    pcap_close(dead);
    return out;
}

std::vector<std::string> FilterProgramLines(const std::vector<driver::FilterInstruction>& program) {
    std::vector<std::string> lines;
    char line[80];
    for (std::size_t i = 0; i < program.size(); ++i) {
        const auto& in = program[i];
        std::snprintf(line, sizeof line, "(%03zu) 0x%04x %3u %3u 0x%08x", i, in.code, in.jt, in.jf,
                      in.k);
        lines.emplace_back(line);
    }
    return lines;
}

} // namespace quillet::cli
