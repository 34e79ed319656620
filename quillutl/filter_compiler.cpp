#include "quillutl/filter_compiler.h"

#include "base/bytes.h"
#include "driver/filter/filter_machine.h"
#include "driver/filter/filter_program.h"
#include "quillutl/capture_library.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <pcap/pcap.h>
#include <vector>

namespace quillet::quillutl {
namespace {

bool MentionsMemory(const char* text) {
    return std::strstr(text, "out of memory") != nullptr || std::strstr(text, "malloc") != nullptr;
}

// libpcap knows operations (XOR, MOD, extension loads) that the driver's
// filter machine does not: a program using one installs fine and then rejects
// every frame. Such a program, or one the driver's validator would refuse,
// is refused here with a message instead.
bool Runnable(const bpf_program& program, std::string* message) {
    std::vector<driver::FilterInstruction> decoded;
    decoded.reserve(program.bf_len);
    for (unsigned i = 0; i < program.bf_len; ++i) {
        const bpf_insn& insn = program.bf_insns[i];
        if (!driver::IsFilterOperation(insn.code)) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "filter operation 0x%02x (instruction %u) is not supported", insn.code,
                          i);
            *message = text;
            return false;
        }
        decoded.push_back({insn.code, insn.jt, insn.jf, insn.k});
    }
    if (!driver::ValidateFilterProgram(decoded)) {
        *message = "filter program is not valid";
        return false;
    }
    return true;
}

// libpcap's data-link type of a link kind (the numbers a dead handle takes,
// which differ from the capture file's for raw IP).
int DataLinkTypeOf(LinkKind link) {
    switch (link) {
    case LinkKind::Ethernet:
        return DLT_EN10MB;
    case LinkKind::LinuxCooked:
        return DLT_LINUX_SLL;
    case LinkKind::LinuxCooked2:
        return DLT_LINUX_SLL2;
    case LinkKind::RawIp:
        return DLT_RAW;
    case LinkKind::RawIPv4:
        return DLT_IPV4;
    case LinkKind::RawIPv6:
        return DLT_IPV6;
    case LinkKind::BsdLoopback:
        return DLT_NULL;
    case LinkKind::OpenBsdLoopback:
        return DLT_LOOP;
    }
    return DLT_EN10MB;
}

} // namespace

CompiledFilter CompileFilterText(const char* filterText, std::uint32_t snapshotLength) {
    return CompileFilterText(filterText, snapshotLength, LinkKind::Ethernet);
}

CompiledFilter CompileFilterText(const char* filterText, std::uint32_t snapshotLength,
                                 LinkKind link) {
    CompiledFilter result;
    if (filterText == nullptr) {
        result.errorWord = kFilterErrorSyntax;
        return result;
    }
    const std::uint32_t snap = snapshotLength == 0 || snapshotLength > kLargestSnapshotLength
                                   ? kLargestSnapshotLength
                                   : snapshotLength;
    // Older libpcap releases compiled under one global parser state; one
    // compilation at a time is cheap insurance.
    static std::mutex compileMutex;
    std::lock_guard lock(compileMutex);
    pcap_t* dead = pcap_open_dead(DataLinkTypeOf(link), static_cast<int>(snap));
    if (dead == nullptr) {
        result.errorWord = kFilterErrorNoMemory;
        return result;
    }
    bpf_program program{};
    if (pcap_compile(dead, &program, filterText, 1, PCAP_NETMASK_UNKNOWN) != 0) {
        const char* message = pcap_geterr(dead);
        result.message = message != nullptr ? message : "";
        result.errorWord = MentionsMemory(result.message.c_str()) ? kFilterErrorNoMemory
                           : result.message.empty()               ? kFilterErrorSyntax
                                                                  : kFilterErrorMessage;
        pcap_close(dead);
        return result;
    }
    if (!Runnable(program, &result.message)) {
        result.errorWord = kFilterErrorMessage;
        pcap_freecode(&program);
        pcap_close(dead);
        return result;
    }
    result.program.resize(static_cast<std::size_t>(program.bf_len) * 8);
    for (unsigned i = 0; i < program.bf_len; ++i) {
        const bpf_insn& insn = program.bf_insns[i];
        std::uint8_t* p = result.program.data() + static_cast<std::size_t>(i) * 8;
        StoreLe16(p, insn.code);
        p[2] = insn.jt;
        p[3] = insn.jf;
        StoreLe32(p + 4, insn.k);
    }
    pcap_freecode(&program);
    pcap_close(dead);
    result.ok = true;
    return result;
}

} // namespace quillet::quillutl
