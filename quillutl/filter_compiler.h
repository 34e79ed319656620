#pragma once

// Compiles FilterText into a FilterProgram with libpcap (on an Ethernet
// "dead" handle, optimised). An accepted frame's return value is the
// snapshot length, so the driver cuts accepted frames to it.

#include "base/link_kind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::quillutl {

struct CompiledFilter {
    bool ok = false;
    // The program as the driver takes it: 8 little-endian bytes an instruction.
    std::vector<std::uint8_t> program;
    // On failure: kFilterErrorMessage (libpcap's text in `message`),
    // kFilterErrorNoMemory or kFilterErrorSyntax.
    std::uint32_t errorWord = 0;
    std::string message;
};

// The largest snapshot length libpcap takes, used where none is given: a dead
// handle with snapshot length 0 refuses every filter.
inline constexpr std::uint32_t kLargestSnapshotLength = 262144;

// A program that uses an operation outside the driver's filter machine (XOR,
// MOD, libpcap's extension loads) or that the driver's validator refuses is
// refused with kFilterErrorMessage, so it is never installed.
//
// `snapshotLength` 0 compiles with kLargestSnapshotLength. Texts naming hosts
// are resolved by libpcap with a real name look-up.
[[nodiscard]] CompiledFilter CompileFilterText(const char* filterText,
                                               std::uint32_t snapshotLength);

// The same for frames of another link kind (a capture file's records:
// "ip6" on a cooked or loopback frame tests other bytes than on Ethernet).
[[nodiscard]] CompiledFilter CompileFilterText(const char* filterText, std::uint32_t snapshotLength,
                                               LinkKind link);

} // namespace quillet::quillutl
