#include "driver/prepared_filter.h"

#include "driver/filter_machine.h"
#include "driver/filter_packet.h"

#include <cstring>
#include <type_traits>

namespace quillet::driver {
namespace {

using ContiguousPacket = detail::WideContiguousPacket;
using detail::kScratchWords;
using TwoPartPacket = detail::WideTwoPartPacket;

// The dense operations; the dispatch table in Execute follows this order.
enum Op : std::uint8_t {
    kOpLdWAbs,
    kOpLdHAbs,
    kOpLdBAbs,
    kOpLdWInd,
    kOpLdHInd,
    kOpLdBInd,
    kOpLdLen,
    kOpLdImm,
    kOpLdMem,
    kOpLdxImm,
    kOpLdxMem,
    kOpLdxLen,
    kOpLdxMsh,
    kOpSt,
    kOpStx,
    kOpAddK,
    kOpAddX,
    kOpSubK,
    kOpSubX,
    kOpMulK,
    kOpMulX,
    kOpDivK,
    kOpDivX,
    kOpOrK,
    kOpOrX,
    kOpAndK,
    kOpAndX,
    kOpLshK,
    kOpLshX,
    kOpRshK,
    kOpRshX,
    kOpNeg,
    kOpJa,
    kOpJeqK,
    kOpJeqX,
    kOpJgtK,
    kOpJgtX,
    kOpJgeK,
    kOpJgeX,
    kOpJsetK,
    kOpJsetX,
    kOpRetK,
    kOpRetA,
    kOpTax,
    kOpTxa,
    kOpReject,
    // A packet load fused with the conditional jump that follows it: the pair
    // the compiled form of nearly every filter is made of.
    kOpLdWAbsJeq,
    kOpLdHAbsJeq,
    kOpLdBAbsJeq,
    kOpLdWAbsJset,
    kOpLdHAbsJset,
    kOpLdBAbsJset,
    kOpLdWAbsJgt,
    kOpLdHAbsJgt,
    kOpLdBAbsJgt,
    kOpLdWAbsJge,
    kOpLdHAbsJge,
    kOpLdBAbsJge,
    kOpLdWIndJeq,
    kOpLdHIndJeq,
    kOpLdBIndJeq,
    kOpLdWIndJset,
    kOpLdHIndJset,
    kOpLdBIndJset,
    kOpLdWIndJgt,
    kOpLdHIndJgt,
    kOpLdBIndJgt,
    kOpLdWIndJge,
    kOpLdHIndJge,
    kOpLdBIndJge,
    // LDX MSH, an indexed load and a conditional jump on K: how a compiled
    // filter tests a field behind the IPv4 header (a port, TCP flags).
    kOpMshLdWIndJeq,
    kOpMshLdHIndJeq,
    kOpMshLdBIndJeq,
    kOpMshLdWIndJset,
    kOpMshLdHIndJset,
    kOpMshLdBIndJset,
    kOpMshLdWIndJgt,
    kOpMshLdHIndJgt,
    kOpMshLdBIndJgt,
    kOpMshLdWIndJge,
    kOpMshLdHIndJge,
    kOpMshLdBIndJge,
    // A packet load, AND K and JEQ K: a masked field compared with a
    // constant (a network address, a set of flags).
    kOpLdWAbsAndJeq,
    kOpLdHAbsAndJeq,
    kOpLdBAbsAndJeq,
    kOpLdWIndAndJeq,
    kOpLdHIndAndJeq,
    kOpLdBIndAndJeq,
    kOpCount
};

struct Mapping {
    std::uint16_t code;
    Op op;
};

constexpr Mapping kMappings[] = {
    {bpf::kLd | bpf::kW | bpf::kAbs, kOpLdWAbs},
    {bpf::kLd | bpf::kH | bpf::kAbs, kOpLdHAbs},
    {bpf::kLd | bpf::kB | bpf::kAbs, kOpLdBAbs},
    {bpf::kLd | bpf::kW | bpf::kInd, kOpLdWInd},
    {bpf::kLd | bpf::kH | bpf::kInd, kOpLdHInd},
    {bpf::kLd | bpf::kB | bpf::kInd, kOpLdBInd},
    {bpf::kLd | bpf::kW | bpf::kLen, kOpLdLen},
    {bpf::kLd | bpf::kImm, kOpLdImm},
    {bpf::kLd | bpf::kMem, kOpLdMem},
    {bpf::kLdx | bpf::kW | bpf::kImm, kOpLdxImm},
    {bpf::kLdx | bpf::kW | bpf::kMem, kOpLdxMem},
    {bpf::kLdx | bpf::kW | bpf::kLen, kOpLdxLen},
    {bpf::kLdx | bpf::kB | bpf::kMsh, kOpLdxMsh},
    {bpf::kSt, kOpSt},
    {bpf::kStx, kOpStx},
    {bpf::kAlu | bpf::kAdd | bpf::kK, kOpAddK},
    {bpf::kAlu | bpf::kAdd | bpf::kX, kOpAddX},
    {bpf::kAlu | bpf::kSub | bpf::kK, kOpSubK},
    {bpf::kAlu | bpf::kSub | bpf::kX, kOpSubX},
    {bpf::kAlu | bpf::kMul | bpf::kK, kOpMulK},
    {bpf::kAlu | bpf::kMul | bpf::kX, kOpMulX},
    {bpf::kAlu | bpf::kDiv | bpf::kK, kOpDivK},
    {bpf::kAlu | bpf::kDiv | bpf::kX, kOpDivX},
    {bpf::kAlu | bpf::kOr | bpf::kK, kOpOrK},
    {bpf::kAlu | bpf::kOr | bpf::kX, kOpOrX},
    {bpf::kAlu | bpf::kAnd | bpf::kK, kOpAndK},
    {bpf::kAlu | bpf::kAnd | bpf::kX, kOpAndX},
    {bpf::kAlu | bpf::kLsh | bpf::kK, kOpLshK},
    {bpf::kAlu | bpf::kLsh | bpf::kX, kOpLshX},
    {bpf::kAlu | bpf::kRsh | bpf::kK, kOpRshK},
    {bpf::kAlu | bpf::kRsh | bpf::kX, kOpRshX},
    {bpf::kAlu | bpf::kNeg, kOpNeg},
    {bpf::kJmp | bpf::kJa, kOpJa},
    {bpf::kJmp | bpf::kJeq | bpf::kK, kOpJeqK},
    {bpf::kJmp | bpf::kJeq | bpf::kX, kOpJeqX},
    {bpf::kJmp | bpf::kJgt | bpf::kK, kOpJgtK},
    {bpf::kJmp | bpf::kJgt | bpf::kX, kOpJgtX},
    {bpf::kJmp | bpf::kJge | bpf::kK, kOpJgeK},
    {bpf::kJmp | bpf::kJge | bpf::kX, kOpJgeX},
    {bpf::kJmp | bpf::kJset | bpf::kK, kOpJsetK},
    {bpf::kJmp | bpf::kJset | bpf::kX, kOpJsetX},
    {bpf::kRet | bpf::kK, kOpRetK},
    {bpf::kRet | bpf::kA, kOpRetA},
    {bpf::kMisc | bpf::kTax, kOpTax},
    {bpf::kMisc | bpf::kTxa, kOpTxa},
};

Op OpOf(std::uint16_t code) {
    for (const Mapping& m : kMappings) {
        if (m.code == code)
            return m.op;
    }
    return kOpReject;
}

std::uint32_t ShiftLeft(std::uint32_t a, std::uint32_t count) {
    count &= 0xFF;
    return count >= 32 ? 0 : a << count;
}
std::uint32_t ShiftRight(std::uint32_t a, std::uint32_t count) {
    count &= 0xFF;
    return count >= 32 ? 0 : a >> count;
}

// The fused operation for a load followed by a conditional jump on K, or
// kOpReject when the pair has none.
Op FusedOp(std::uint8_t load, std::uint8_t jump) {
    static constexpr Op kAbs[4][3] = {
        {kOpLdWAbsJeq, kOpLdHAbsJeq, kOpLdBAbsJeq},
        {kOpLdWAbsJset, kOpLdHAbsJset, kOpLdBAbsJset},
        {kOpLdWAbsJgt, kOpLdHAbsJgt, kOpLdBAbsJgt},
        {kOpLdWAbsJge, kOpLdHAbsJge, kOpLdBAbsJge},
    };
    int condition = -1;
    switch (jump) {
    case kOpJeqK:
        condition = 0;
        break;
    case kOpJsetK:
        condition = 1;
        break;
    case kOpJgtK:
        condition = 2;
        break;
    case kOpJgeK:
        condition = 3;
        break;
    default:
        return kOpReject;
    }
    switch (load) {
    case kOpLdWAbs:
    case kOpLdHAbs:
    case kOpLdBAbs:
        return kAbs[condition][load - kOpLdWAbs];
    case kOpLdWInd:
    case kOpLdHInd:
    case kOpLdBInd:
        return static_cast<Op>(kOpLdWIndJeq + 3 * condition + (load - kOpLdWInd));
    default:
        return kOpReject;
    }
}

// The bytes a packet load reads.
std::uint32_t LoadSize(std::uint8_t op) {
    switch (op) {
    case kOpLdWAbs:
    case kOpLdWInd:
        return 4;
    case kOpLdHAbs:
    case kOpLdHInd:
        return 2;
    default:
        return 1;
    }
}

} // namespace

std::optional<PreparedFilter> PreparedFilter::Prepare(std::span<const FilterInstruction> program) {
    if (!ValidateFilterProgram(program))
        return std::nullopt;
    PreparedFilter prepared;
    prepared.code_.resize(program.size());
    Operation* const base = prepared.code_.data();
    for (std::size_t i = 0; i < program.size(); ++i) {
        const FilterInstruction& insn = program[i];
        Operation& op = base[i];
        op.op = OpOf(insn.code);
        op.k = insn.k;
        Operation* const next = base + i + 1;
        switch (op.op) {
        case kOpJa:
            op.jt = op.jf = next + insn.k; // validated: inside the program
            break;
        case kOpJeqK:
        case kOpJeqX:
        case kOpJgtK:
        case kOpJgtX:
        case kOpJgeK:
        case kOpJgeX:
        case kOpJsetK:
        case kOpJsetX:
            op.jt = next + insn.jt;
            op.jf = next + insn.jf;
            break;
        case kOpLdWAbs:
        case kOpLdHAbs:
        case kOpLdBAbs:
        case kOpLdxMsh: {
            // No buffer is longer than 2^32 - 1 bytes: a load reaching past
            // that rejects every frame.
            const std::uint64_t needed = static_cast<std::uint64_t>(insn.k) + LoadSize(op.op);
            if (needed > 0xFFFFFFFFu)
                op.op = kOpReject;
            else
                op.end = static_cast<std::uint32_t>(needed);
            break;
        }
        case kOpLshK:
        case kOpRshK:
            // Counts of 32 to 255 (after keeping the low 8 bits) give 0.
            op.k &= 0xFF;
            break;
        case kOpLdMem:
        case kOpLdxMem:
            prepared.readsScratch_ = true;
            break;
        default:
            break;
        }
    }
    // Fuse each load with the jump behind it. The jump stays in place as
    // well, for the jumps that land on it.
    for (std::size_t i = 0; i + 1 < prepared.code_.size(); ++i) {
        Operation& load = base[i];
        const Operation& jump = base[i + 1];
        const Op fused = FusedOp(load.op, jump.op);
        if (fused == kOpReject)
            continue;
        load.op = fused;
        load.k2 = jump.k;
        load.jt = jump.jt;
        load.jf = jump.jf;
    }
    // A load with AND K and JEQ K behind it. (A load followed by a jump was
    // fused above; one followed by AND K was left alone.)
    for (std::size_t i = 0; i + 2 < prepared.code_.size(); ++i) {
        Operation& load = base[i];
        const Operation& mask = base[i + 1];
        const Operation& jump = base[i + 2];
        if (load.op > kOpLdBInd || mask.op != kOpAndK || jump.op != kOpJeqK)
            continue;
        load.op = static_cast<std::uint8_t>(kOpLdWAbsAndJeq + (load.op - kOpLdWAbs));
        load.k2 = mask.k;
        load.k3 = jump.k;
        load.jt = jump.jt;
        load.jf = jump.jf;
    }
    // Then an MSH with the fused indexed load and jump behind it.
    for (std::size_t i = 0; i + 1 < prepared.code_.size(); ++i) {
        Operation& msh = base[i];
        const Operation& load = base[i + 1];
        if (msh.op != kOpLdxMsh || load.op < kOpLdWIndJeq || load.op > kOpLdBIndJge)
            continue;
        msh.op = static_cast<std::uint8_t>(kOpMshLdWIndJeq + (load.op - kOpLdWIndJeq));
        msh.k2 = load.k;
        msh.k3 = load.k2;
        msh.jt = load.jt;
        msh.jf = load.jf;
    }
    const void* const* labels = LabelsOf<ContiguousPacket>();
    for (Operation& op : prepared.code_)
        op.handler = labels[op.op];
    return prepared;
}

// Threaded dispatch: every operation ends by jumping straight to the next
// one's label, found in the operation itself in the one-buffer run and
// through the table below in the two-part run. Validation guarantees that
// every jump target is an instruction and that the last instruction returns,
// so no step can leave the program. The packet view is taken by value, so
// that the buffer's address and length stay in registers. Because the
// operations hold label addresses, Execute must exist in exactly one copy:
// never inlined, never cloned.
#if defined(__clang__)
#define QUILLET_SINGLE_COPY [[gnu::noinline]]
#else
#define QUILLET_SINGLE_COPY [[gnu::noipa]]
#endif
template <typename Packet>
QUILLET_SINGLE_COPY std::uint32_t PreparedFilter::Execute(Packet packet,
                                                          std::uint32_t wireLength) const {
    static const void* const kLabels[kOpCount] = {
        &&LdWAbs,
        &&LdHAbs,
        &&LdBAbs,
        &&LdWInd,
        &&LdHInd,
        &&LdBInd,
        &&LdLen,
        &&LdImm,
        &&LdMem,
        &&LdxImm,
        &&LdxMem,
        &&LdxLen,
        &&LdxMsh,
        &&St,
        &&Stx,
        &&AddK,
        &&AddX,
        &&SubK,
        &&SubX,
        &&MulK,
        &&MulX,
        &&DivK,
        &&DivX,
        &&OrK,
        &&OrX,
        &&AndK,
        &&AndX,
        &&LshK,
        &&LshX,
        &&RshK,
        &&RshX,
        &&Neg,
        &&Ja,
        &&JeqK,
        &&JeqX,
        &&JgtK,
        &&JgtX,
        &&JgeK,
        &&JgeX,
        &&JsetK,
        &&JsetX,
        &&RetK,
        &&RetA,
        &&Tax,
        &&Txa,
        &&Reject,
        &&LdWAbsJeq,
        &&LdHAbsJeq,
        &&LdBAbsJeq,
        &&LdWAbsJset,
        &&LdHAbsJset,
        &&LdBAbsJset,
        &&LdWAbsJgt,
        &&LdHAbsJgt,
        &&LdBAbsJgt,
        &&LdWAbsJge,
        &&LdHAbsJge,
        &&LdBAbsJge,
        &&LdWIndJeq,
        &&LdHIndJeq,
        &&LdBIndJeq,
        &&LdWIndJset,
        &&LdHIndJset,
        &&LdBIndJset,
        &&LdWIndJgt,
        &&LdHIndJgt,
        &&LdBIndJgt,
        &&LdWIndJge,
        &&LdHIndJge,
        &&LdBIndJge,
        &&MshLdWIndJeq,
        &&MshLdHIndJeq,
        &&MshLdBIndJeq,
        &&MshLdWIndJset,
        &&MshLdHIndJset,
        &&MshLdBIndJset,
        &&MshLdWIndJgt,
        &&MshLdHIndJgt,
        &&MshLdBIndJgt,
        &&MshLdWIndJge,
        &&MshLdHIndJge,
        &&MshLdBIndJge,
        &&LdWAbsAndJeq,
        &&LdHAbsAndJeq,
        &&LdBAbsAndJeq,
        &&LdWIndAndJeq,
        &&LdHIndAndJeq,
        &&LdBIndAndJeq,
    };
    static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kOpCount);
    // An instance without operations only hands out the label table, which
    // Prepare stores in every operation of the one-buffer run.
    if (code_.empty()) [[unlikely]] {
        labels_ = kLabels;
        return 0;
    }
    constexpr bool kByAddress = std::is_same_v<Packet, ContiguousPacket>;

    const Operation* pc = code_.data();
    std::uint32_t a = 0;
    std::uint32_t x = 0;
    std::uint32_t mem[kScratchWords];
    if (readsScratch_)
        std::memset(mem, 0, sizeof mem);

#define QUILLET_DISPATCH()                                                                         \
    do {                                                                                           \
        if constexpr (kByAddress)                                                                  \
            goto * pc->handler;                                                                    \
        else                                                                                       \
            goto* kLabels[pc->op];                                                                 \
    } while (0)
#define QUILLET_NEXT()                                                                             \
    do {                                                                                           \
        ++pc;                                                                                      \
        QUILLET_DISPATCH();                                                                        \
    } while (0)
// Each outcome dispatches from its own indirect jump, so that both keep their
// own branch history.
#define QUILLET_JUMP(condition)                                                                    \
    do {                                                                                           \
        if (condition) {                                                                           \
            pc = pc->jt;                                                                           \
            QUILLET_DISPATCH();                                                                    \
        }                                                                                          \
        pc = pc->jf;                                                                               \
        QUILLET_DISPATCH();                                                                        \
    } while (0)

    QUILLET_DISPATCH();

LdWAbs:
    if (!packet.Reaches(pc->end))
        return 0;
    a = packet.Word(pc->k);
    QUILLET_NEXT();
LdHAbs:
    if (!packet.Reaches(pc->end))
        return 0;
    a = packet.Half(pc->k);
    QUILLET_NEXT();
LdBAbs:
    if (!packet.Reaches(pc->end))
        return 0;
    a = packet.Byte(pc->k);
    QUILLET_NEXT();
LdWInd : {
    const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k;
    if (!packet.Has(offset, 4))
        return 0;
    a = packet.Word(offset);
    QUILLET_NEXT();
}
LdHInd : {
    const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k;
    if (!packet.Has(offset, 2))
        return 0;
    a = packet.Half(offset);
    QUILLET_NEXT();
}
LdBInd : {
    const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k;
    if (!packet.Has(offset, 1))
        return 0;
    a = packet.Byte(offset);
    QUILLET_NEXT();
}
LdLen:
    a = wireLength;
    QUILLET_NEXT();
LdImm:
    a = pc->k;
    QUILLET_NEXT();
LdMem:
    a = mem[pc->k];
    QUILLET_NEXT();
LdxImm:
    x = pc->k;
    QUILLET_NEXT();
LdxMem:
    x = mem[pc->k];
    QUILLET_NEXT();
LdxLen:
    x = wireLength;
    QUILLET_NEXT();
LdxMsh:
    if (!packet.Reaches(pc->end))
        return 0;
    x = 4 * (packet.Byte(pc->k) & 0x0F);
    QUILLET_NEXT();
St:
    mem[pc->k] = a;
    QUILLET_NEXT();
Stx:
    mem[pc->k] = x;
    QUILLET_NEXT();
AddK:
    a += pc->k;
    QUILLET_NEXT();
AddX:
    a += x;
    QUILLET_NEXT();
SubK:
    a -= pc->k;
    QUILLET_NEXT();
SubX:
    a -= x;
    QUILLET_NEXT();
MulK:
    a *= pc->k;
    QUILLET_NEXT();
MulX:
    a *= x;
    QUILLET_NEXT();
DivK:
    a /= pc->k;
    QUILLET_NEXT();
DivX:
    if (x == 0)
        return 0;
    a /= x;
    QUILLET_NEXT();
OrK:
    a |= pc->k;
    QUILLET_NEXT();
OrX:
    a |= x;
    QUILLET_NEXT();
AndK:
    a &= pc->k;
    QUILLET_NEXT();
AndX:
    a &= x;
    QUILLET_NEXT();
LshK:
    a = pc->k >= 32 ? 0 : a << pc->k;
    QUILLET_NEXT();
LshX:
    a = ShiftLeft(a, x);
    QUILLET_NEXT();
RshK:
    a = pc->k >= 32 ? 0 : a >> pc->k;
    QUILLET_NEXT();
RshX:
    a = ShiftRight(a, x);
    QUILLET_NEXT();
Neg:
    a = 0u - a;
    QUILLET_NEXT();
Ja:
    QUILLET_JUMP(true);
JeqK:
    QUILLET_JUMP(a == pc->k);
JeqX:
    QUILLET_JUMP(a == x);
JgtK:
    QUILLET_JUMP(a > pc->k);
JgtX:
    QUILLET_JUMP(a > x);
JgeK:
    QUILLET_JUMP(a >= pc->k);
JgeX:
    QUILLET_JUMP(a >= x);
JsetK:
    QUILLET_JUMP((a & pc->k) != 0);
JsetX:
    QUILLET_JUMP((a & x) != 0);
RetK:
    return pc->k;
RetA:
    return a;
Tax:
    x = a;
    QUILLET_NEXT();
Txa:
    a = x;
    QUILLET_NEXT();
Reject:
    return 0;

#define QUILLET_LOAD_ABS_JUMP(Label, Getter, condition)                                            \
    Label:                                                                                         \
    if (!packet.Reaches(pc->end))                                                                  \
        return 0;                                                                                  \
    a = packet.Getter(pc->k);                                                                      \
    QUILLET_JUMP(condition)
#define QUILLET_LOAD_IND_JUMP(Label, Size, Getter, condition)                                      \
    Label : {                                                                                      \
        const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k;                        \
        if (!packet.Has(offset, Size))                                                             \
            return 0;                                                                              \
        a = packet.Getter(offset);                                                                 \
        QUILLET_JUMP(condition);                                                                   \
    }

    QUILLET_LOAD_ABS_JUMP(LdWAbsJeq, Word, a == pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdHAbsJeq, Half, a == pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdBAbsJeq, Byte, a == pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdWAbsJset, Word, (a & pc->k2) != 0);
    QUILLET_LOAD_ABS_JUMP(LdHAbsJset, Half, (a & pc->k2) != 0);
    QUILLET_LOAD_ABS_JUMP(LdBAbsJset, Byte, (a & pc->k2) != 0);
    QUILLET_LOAD_ABS_JUMP(LdWAbsJgt, Word, a > pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdHAbsJgt, Half, a > pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdBAbsJgt, Byte, a > pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdWAbsJge, Word, a >= pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdHAbsJge, Half, a >= pc->k2);
    QUILLET_LOAD_ABS_JUMP(LdBAbsJge, Byte, a >= pc->k2);
    QUILLET_LOAD_IND_JUMP(LdWIndJeq, 4, Word, a == pc->k2)
    QUILLET_LOAD_IND_JUMP(LdHIndJeq, 2, Half, a == pc->k2)
    QUILLET_LOAD_IND_JUMP(LdBIndJeq, 1, Byte, a == pc->k2)
    QUILLET_LOAD_IND_JUMP(LdWIndJset, 4, Word, (a & pc->k2) != 0)
    QUILLET_LOAD_IND_JUMP(LdHIndJset, 2, Half, (a & pc->k2) != 0)
    QUILLET_LOAD_IND_JUMP(LdBIndJset, 1, Byte, (a & pc->k2) != 0)
    QUILLET_LOAD_IND_JUMP(LdWIndJgt, 4, Word, a > pc->k2)
    QUILLET_LOAD_IND_JUMP(LdHIndJgt, 2, Half, a > pc->k2)
    QUILLET_LOAD_IND_JUMP(LdBIndJgt, 1, Byte, a > pc->k2)
    QUILLET_LOAD_IND_JUMP(LdWIndJge, 4, Word, a >= pc->k2)
    QUILLET_LOAD_IND_JUMP(LdHIndJge, 2, Half, a >= pc->k2)
    QUILLET_LOAD_IND_JUMP(LdBIndJge, 1, Byte, a >= pc->k2)

#define QUILLET_MSH_LOAD_IND_JUMP(Label, Size, Getter, condition)                                  \
    Label : {                                                                                      \
        if (!packet.Reaches(pc->end))                                                              \
            return 0;                                                                              \
        x = 4 * (packet.Byte(pc->k) & 0x0F);                                                       \
        const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k2;                       \
        if (!packet.Has(offset, Size))                                                             \
            return 0;                                                                              \
        a = packet.Getter(offset);                                                                 \
        QUILLET_JUMP(condition);                                                                   \
    }

    QUILLET_MSH_LOAD_IND_JUMP(MshLdWIndJeq, 4, Word, a == pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdHIndJeq, 2, Half, a == pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdBIndJeq, 1, Byte, a == pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdWIndJset, 4, Word, (a & pc->k3) != 0)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdHIndJset, 2, Half, (a & pc->k3) != 0)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdBIndJset, 1, Byte, (a & pc->k3) != 0)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdWIndJgt, 4, Word, a > pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdHIndJgt, 2, Half, a > pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdBIndJgt, 1, Byte, a > pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdWIndJge, 4, Word, a >= pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdHIndJge, 2, Half, a >= pc->k3)
    QUILLET_MSH_LOAD_IND_JUMP(MshLdBIndJge, 1, Byte, a >= pc->k3)

#define QUILLET_LOAD_ABS_AND_JUMP(Label, Getter)                                                   \
    Label:                                                                                         \
    if (!packet.Reaches(pc->end))                                                                  \
        return 0;                                                                                  \
    a = packet.Getter(pc->k) & pc->k2;                                                             \
    QUILLET_JUMP(a == pc->k3)
#define QUILLET_LOAD_IND_AND_JUMP(Label, Size, Getter)                                             \
    Label : {                                                                                      \
        const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k;                        \
        if (!packet.Has(offset, Size))                                                             \
            return 0;                                                                              \
        a = packet.Getter(offset) & pc->k2;                                                        \
        QUILLET_JUMP(a == pc->k3);                                                                 \
    }

    QUILLET_LOAD_ABS_AND_JUMP(LdWAbsAndJeq, Word);
    QUILLET_LOAD_ABS_AND_JUMP(LdHAbsAndJeq, Half);
    QUILLET_LOAD_ABS_AND_JUMP(LdBAbsAndJeq, Byte);
    QUILLET_LOAD_IND_AND_JUMP(LdWIndAndJeq, 4, Word)
    QUILLET_LOAD_IND_AND_JUMP(LdHIndAndJeq, 2, Half)
    QUILLET_LOAD_IND_AND_JUMP(LdBIndAndJeq, 1, Byte)

#undef QUILLET_LOAD_ABS_AND_JUMP
#undef QUILLET_LOAD_IND_AND_JUMP

#undef QUILLET_LOAD_ABS_JUMP
#undef QUILLET_LOAD_IND_JUMP
#undef QUILLET_MSH_LOAD_IND_JUMP

#undef QUILLET_NEXT
#undef QUILLET_DISPATCH
#undef QUILLET_JUMP
}

#undef QUILLET_SINGLE_COPY

template <typename Packet>
const void* const* PreparedFilter::LabelsOf() {
    // The probe's arguments come from a volatile, so that no compiler makes a
    // copy of Execute specialised on them: its labels would not be Execute's.
    static const void* const* const labels = [] {
        const PreparedFilter probe;
        volatile std::uint32_t zero = 0;
        (void)probe.Execute(Packet(nullptr, zero), zero);
        return probe.labels_;
    }();
    return labels;
}

std::uint32_t PreparedFilter::Run(const std::uint8_t* packet, std::uint32_t wireLength,
                                  std::uint32_t bufferLength) const {
    return Execute(ContiguousPacket(packet, bufferLength), wireLength);
}

std::uint32_t PreparedFilter::RunTwoPart(const std::uint8_t* header, std::uint32_t headerLength,
                                         const std::uint8_t* rest, std::uint32_t wireLength,
                                         std::uint32_t bufferLength) const {
    return Execute(TwoPartPacket(header, headerLength, rest, bufferLength), wireLength);
}

} // namespace quillet::driver
