#include "driver/filter/filter_machine.h"

#include "driver/filter/filter_packet.h"

#include <cstddef>

namespace quillet::driver {
namespace {

using detail::ContiguousPacket;
using detail::kScratchWords;
using detail::TwoPartPacket;

constexpr std::uint32_t Shift(std::uint32_t value, std::uint32_t count, bool left) {
    // Only the low 8 bits of the count matter; 32 and more shift everything out.
    count &= 0xFF;
    if (count >= 32)
        return 0;
    return left ? value << count : value >> count;
}

// The interpreter, shared by both packet views. Every jump goes forward and is
// checked against the program's end, so even a program that was never
// validated finishes within program.size() steps and never leaves it.
template <typename Packet>
[[gnu::always_inline]] inline std::uint32_t Execute(std::span<const FilterInstruction> program,
                                                    Packet packet, std::uint32_t wireLength) {
    if (program.empty())
        return kWholeFrame;

    std::uint32_t a = 0;
    std::uint32_t x = 0;
    std::uint32_t mem[kScratchWords] = {};
    const std::size_t n = program.size();
    std::size_t pc = 0;

    // Moves past the current instruction and `skip` more; false when that
    // leaves the program.
    auto advance = [&](std::uint64_t skip) {
        const std::uint64_t next = static_cast<std::uint64_t>(pc) + 1 + skip;
        if (next >= n)
            return false;
        pc = static_cast<std::size_t>(next);
        return true;
    };

    for (;;) {
        const FilterInstruction& insn = program[pc];
        const std::uint32_t k = insn.k;
        switch (insn.code) {
        case bpf::kLd | bpf::kW | bpf::kAbs:
            if (!packet.Has(k, 4))
                return 0;
            a = packet.Word(k);
            break;
        case bpf::kLd | bpf::kH | bpf::kAbs:
            if (!packet.Has(k, 2))
                return 0;
            a = packet.Half(k);
            break;
        case bpf::kLd | bpf::kB | bpf::kAbs:
            if (!packet.Has(k, 1))
                return 0;
            a = packet.Byte(k);
            break;
        case bpf::kLd | bpf::kW | bpf::kInd: {
            const std::uint64_t offset = static_cast<std::uint64_t>(x) + k;
            if (!packet.Has(offset, 4))
                return 0;
            a = packet.Word(offset);
            break;
        }
        case bpf::kLd | bpf::kH | bpf::kInd: {
            const std::uint64_t offset = static_cast<std::uint64_t>(x) + k;
            if (!packet.Has(offset, 2))
                return 0;
            a = packet.Half(offset);
            break;
        }
        case bpf::kLd | bpf::kB | bpf::kInd: {
            const std::uint64_t offset = static_cast<std::uint64_t>(x) + k;
            if (!packet.Has(offset, 1))
                return 0;
            a = packet.Byte(offset);
            break;
        }
        case bpf::kLd | bpf::kW | bpf::kLen:
            a = wireLength;
            break;
        case bpf::kLd | bpf::kImm:
            a = k;
            break;
        case bpf::kLd | bpf::kMem:
            if (k >= kScratchWords)
                return 0;
            a = mem[k];
            break;
        case bpf::kLdx | bpf::kW | bpf::kImm:
            x = k;
            break;
        case bpf::kLdx | bpf::kW | bpf::kMem:
            if (k >= kScratchWords)
                return 0;
            x = mem[k];
            break;
        case bpf::kLdx | bpf::kW | bpf::kLen:
            x = wireLength;
            break;
        case bpf::kLdx | bpf::kB | bpf::kMsh:
            if (!packet.Has(k, 1))
                return 0;
            x = 4 * (packet.Byte(k) & 0x0F);
            break;
        case bpf::kSt:
            if (k >= kScratchWords)
                return 0;
            mem[k] = a;
            break;
        case bpf::kStx:
            if (k >= kScratchWords)
                return 0;
            mem[k] = x;
            break;
        case bpf::kAlu | bpf::kAdd | bpf::kK:
            a += k;
            break;
        case bpf::kAlu | bpf::kAdd | bpf::kX:
            a += x;
            break;
        case bpf::kAlu | bpf::kSub | bpf::kK:
            a -= k;
            break;
        case bpf::kAlu | bpf::kSub | bpf::kX:
            a -= x;
            break;
        case bpf::kAlu | bpf::kMul | bpf::kK:
            a *= k;
            break;
        case bpf::kAlu | bpf::kMul | bpf::kX:
            a *= x;
            break;
        case bpf::kAlu | bpf::kDiv | bpf::kK:
            // Refused by the validator; checked again so that no run divides by 0.
            if (k == 0)
                return 0;
            a /= k;
            break;
        case bpf::kAlu | bpf::kDiv | bpf::kX:
            if (x == 0)
                return 0;
            a /= x;
            break;
        case bpf::kAlu | bpf::kOr | bpf::kK:
            a |= k;
            break;
        case bpf::kAlu | bpf::kOr | bpf::kX:
            a |= x;
            break;
        case bpf::kAlu | bpf::kAnd | bpf::kK:
            a &= k;
            break;
        case bpf::kAlu | bpf::kAnd | bpf::kX:
            a &= x;
            break;
        case bpf::kAlu | bpf::kLsh | bpf::kK:
            a = Shift(a, k, true);
            break;
        case bpf::kAlu | bpf::kLsh | bpf::kX:
            a = Shift(a, x, true);
            break;
        case bpf::kAlu | bpf::kRsh | bpf::kK:
            a = Shift(a, k, false);
            break;
        case bpf::kAlu | bpf::kRsh | bpf::kX:
            a = Shift(a, x, false);
            break;
        case bpf::kAlu | bpf::kNeg:
            a = 0u - a;
            break;
        case bpf::kJmp | bpf::kJa:
            if (!advance(k))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJeq | bpf::kK:
            if (!advance(a == k ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJeq | bpf::kX:
            if (!advance(a == x ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJgt | bpf::kK:
            if (!advance(a > k ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJgt | bpf::kX:
            if (!advance(a > x ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJge | bpf::kK:
            if (!advance(a >= k ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJge | bpf::kX:
            if (!advance(a >= x ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJset | bpf::kK:
            if (!advance((a & k) != 0 ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kJmp | bpf::kJset | bpf::kX:
            if (!advance((a & x) != 0 ? insn.jt : insn.jf))
                return 0;
            continue;
        case bpf::kRet | bpf::kK:
            return k;
        case bpf::kRet | bpf::kA:
            return a;
        case bpf::kMisc | bpf::kTax:
            x = a;
            break;
        case bpf::kMisc | bpf::kTxa:
            a = x;
            break;
        default:
            return 0;
        }
        if (!advance(0))
            return 0;
    }
}

bool IsConditionalJump(std::uint16_t code) {
    switch (code) {
    case bpf::kJmp | bpf::kJeq | bpf::kK:
    case bpf::kJmp | bpf::kJeq | bpf::kX:
    case bpf::kJmp | bpf::kJgt | bpf::kK:
    case bpf::kJmp | bpf::kJgt | bpf::kX:
    case bpf::kJmp | bpf::kJge | bpf::kK:
    case bpf::kJmp | bpf::kJge | bpf::kX:
    case bpf::kJmp | bpf::kJset | bpf::kK:
    case bpf::kJmp | bpf::kJset | bpf::kX:
        return true;
    default:
        return false;
    }
}

bool UsesScratchIndex(std::uint16_t code) {
    return code == bpf::kSt || code == bpf::kStx || code == (bpf::kLd | bpf::kMem) ||
           code == (bpf::kLdx | bpf::kW | bpf::kMem);
}

} // namespace

bool IsFilterOperation(std::uint16_t code) {
    using namespace bpf;
    switch (code) {
    case kLd | kW | kAbs:
    case kLd | kH | kAbs:
    case kLd | kB | kAbs:
    case kLd | kW | kInd:
    case kLd | kH | kInd:
    case kLd | kB | kInd:
    case kLd | kW | kLen:
    case kLd | kImm:
    case kLd | kMem:
    case kLdx | kW | kImm:
    case kLdx | kW | kMem:
    case kLdx | kW | kLen:
    case kLdx | kB | kMsh:
    case kSt:
    case kStx:
    case kAlu | kAdd | kK:
    case kAlu | kAdd | kX:
    case kAlu | kSub | kK:
    case kAlu | kSub | kX:
    case kAlu | kMul | kK:
    case kAlu | kMul | kX:
    case kAlu | kDiv | kK:
    case kAlu | kDiv | kX:
    case kAlu | kOr | kK:
    case kAlu | kOr | kX:
    case kAlu | kAnd | kK:
    case kAlu | kAnd | kX:
    case kAlu | kLsh | kK:
    case kAlu | kLsh | kX:
    case kAlu | kRsh | kK:
    case kAlu | kRsh | kX:
    case kAlu | kNeg:
    case kJmp | kJa:
    case kJmp | kJeq | kK:
    case kJmp | kJeq | kX:
    case kJmp | kJgt | kK:
    case kJmp | kJgt | kX:
    case kJmp | kJge | kK:
    case kJmp | kJge | kX:
    case kJmp | kJset | kK:
    case kJmp | kJset | kX:
    case kRet | kK:
    case kRet | kA:
    case kMisc | kTax:
    case kMisc | kTxa:
        return true;
    default:
        return false;
    }
}

std::uint32_t RunFilter(std::span<const FilterInstruction> program, const std::uint8_t* packet,
                        std::uint32_t wireLength, std::uint32_t bufferLength) {
    return Execute(program, ContiguousPacket(packet, bufferLength), wireLength);
}

std::uint32_t RunFilterTwoPart(std::span<const FilterInstruction> program,
                               const std::uint8_t* header, std::uint32_t headerLength,
                               const std::uint8_t* rest, std::uint32_t wireLength,
                               std::uint32_t bufferLength) {
    return Execute(program, TwoPartPacket(header, headerLength, rest, bufferLength), wireLength);
}

bool ValidateFilterProgram(std::span<const FilterInstruction> program) {
    const std::uint64_t n = program.size();
    if (n == 0)
        return false;
    for (std::uint64_t i = 0; i < n; ++i) {
        const FilterInstruction& insn = program[i];
        if (insn.code == (bpf::kJmp | bpf::kJa)) {
            if (i + 1 + insn.k >= n)
                return false;
        } else if (IsConditionalJump(insn.code)) {
            if (i + 1 + insn.jt >= n || i + 1 + insn.jf >= n)
                return false;
        } else if (UsesScratchIndex(insn.code)) {
            if (insn.k >= kScratchWords)
                return false;
        } else if (insn.code == (bpf::kAlu | bpf::kDiv | bpf::kK)) {
            if (insn.k == 0)
                return false;
        }
    }
    return (program[n - 1].code & 0x07) == bpf::kRet;
}

} // namespace quillet::driver
