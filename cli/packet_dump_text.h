#pragma once

// A packet's bytes under its row, as -x, -X and -A show them: lines of
// "\t0x0010:  4500 003c 1c46 4000 ..." (16 bytes each, in groups of two),
// with -X the same bytes as text beside them ("." for what does not print),
// with -A the bytes as text alone (line ends kept).

#include <cstdint>
#include <span>
#include <string>

namespace quillet::cli {

enum class DumpForm { Hex, HexAndText, Text };

// Appends the dump of `bytes` to `out`.
void AppendPacketDump(std::string& out, std::span<const std::uint8_t> bytes, DumpForm form);

// Where the network layer starts in an Ethernet frame (after any VLAN tags):
// -x, -X and -A leave the link-level header out. Never past the frame's end.
std::size_t LinkHeaderLength(std::span<const std::uint8_t> frame);

} // namespace quillet::cli
