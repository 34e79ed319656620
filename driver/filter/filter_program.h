#pragma once

// FilterProgram: an array of 8-byte packet filter instructions, little-endian
// on the wire (code u16, jt u8, jf u8, k u32). The driver decodes a program once
// when it is installed and runs the decoded form over every frame.

#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillet::driver {

struct FilterInstruction {
    std::uint16_t code = 0;
    std::uint8_t jt = 0;
    std::uint8_t jf = 0;
    std::uint32_t k = 0;
};

inline constexpr std::size_t kFilterInstructionSize = 8;

// The result of a run that keeps the whole frame; also the result with no program.
inline constexpr std::uint32_t kWholeFrame = 0xFFFFFFFF;

// Parts of an instruction code.
namespace bpf {
// Classes (code & 0x07).
inline constexpr std::uint16_t kLd = 0x00;
inline constexpr std::uint16_t kLdx = 0x01;
inline constexpr std::uint16_t kSt = 0x02;
inline constexpr std::uint16_t kStx = 0x03;
inline constexpr std::uint16_t kAlu = 0x04;
inline constexpr std::uint16_t kJmp = 0x05;
inline constexpr std::uint16_t kRet = 0x06;
inline constexpr std::uint16_t kMisc = 0x07;
// Load sizes (code & 0x18).
inline constexpr std::uint16_t kW = 0x00;
inline constexpr std::uint16_t kH = 0x08;
inline constexpr std::uint16_t kB = 0x10;
// Load modes (code & 0xE0).
inline constexpr std::uint16_t kImm = 0x00;
inline constexpr std::uint16_t kAbs = 0x20;
inline constexpr std::uint16_t kInd = 0x40;
inline constexpr std::uint16_t kMem = 0x60;
inline constexpr std::uint16_t kLen = 0x80;
inline constexpr std::uint16_t kMsh = 0xA0;
// ALU operations (code & 0xF0).
inline constexpr std::uint16_t kAdd = 0x00;
inline constexpr std::uint16_t kSub = 0x10;
inline constexpr std::uint16_t kMul = 0x20;
inline constexpr std::uint16_t kDiv = 0x30;
inline constexpr std::uint16_t kOr = 0x40;
inline constexpr std::uint16_t kAnd = 0x50;
inline constexpr std::uint16_t kLsh = 0x60;
inline constexpr std::uint16_t kRsh = 0x70;
inline constexpr std::uint16_t kNeg = 0x80;
// Jump operations (code & 0xF0).
inline constexpr std::uint16_t kJa = 0x00;
inline constexpr std::uint16_t kJeq = 0x10;
inline constexpr std::uint16_t kJgt = 0x20;
inline constexpr std::uint16_t kJge = 0x30;
inline constexpr std::uint16_t kJset = 0x40;
// Operand sources: K or X for ALU and jumps (code & 0x08), K or A for RET (code & 0x18).
inline constexpr std::uint16_t kK = 0x00;
inline constexpr std::uint16_t kX = 0x08;
inline constexpr std::uint16_t kA = 0x10;
// MISC operations.
inline constexpr std::uint16_t kTax = 0x00;
inline constexpr std::uint16_t kTxa = 0x80;

constexpr FilterInstruction Stmt(std::uint16_t code, std::uint32_t k = 0) {
    return FilterInstruction{code, 0, 0, k};
}
constexpr FilterInstruction Jump(std::uint16_t code, std::uint32_t k, std::uint8_t jt,
                                 std::uint8_t jf) {
    return FilterInstruction{code, jt, jf, k};
}
} // namespace bpf

// Reads one instruction from 8 bytes.
inline FilterInstruction LoadFilterInstruction(const std::uint8_t* p) {
    return FilterInstruction{LoadLe16(p), p[2], p[3], LoadLe32(p + 4)};
}

// Writes one instruction into 8 bytes.
inline void StoreFilterInstruction(std::uint8_t* p, const FilterInstruction& insn) {
    StoreLe16(p, insn.code);
    p[2] = insn.jt;
    p[3] = insn.jf;
    StoreLe32(p + 4, insn.k);
}

// Decodes size / 8 instructions; trailing bytes that make no whole instruction
// are ignored. Throws std::bad_alloc like any vector; callers that must not
// throw catch it.
std::vector<FilterInstruction> DecodeFilterProgram(std::span<const std::uint8_t> bytes);

// Encodes instructions into their wire form (for the capture library and tests).
std::vector<std::uint8_t> EncodeFilterProgram(std::span<const FilterInstruction> program);

} // namespace quillet::driver
