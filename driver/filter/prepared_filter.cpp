#include "driver/filter/prepared_filter.h"

#include "driver/filter/filter_machine.h"
#include "driver/filter/filter_packet.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace quillet::driver {
namespace {

using ContiguousPacket = detail::WideContiguousPacket;
using detail::kScratchWords;
using TwoPartPacket = detail::WideTwoPartPacket;

// The six packet loads, as (name, getter, bytes read, addressing mode).
#define QUILLET_PACKET_LOADS(X)                                                                    \
    X(WAbs, Word, 4, Abs)                                                                          \
    X(HAbs, Half, 2, Abs)                                                                          \
    X(BAbs, Byte, 1, Abs)                                                                          \
    X(WInd, Word, 4, Ind)                                                                          \
    X(HInd, Half, 2, Ind)                                                                          \
    X(BInd, Byte, 1, Ind)

// What a fused operation does with A at its end: go on behind the instructions
// it stands for, copy A into X or a scratch word and go on, or jump on A
// compared with a constant. JeqJeq is a JEQ K whose false branch lands on
// another JEQ K, run in the same operation: how a compiled filter tests a
// field against a set of values ("port 80 or port 8080"). The order is
// TrailerOf's.
#define QUILLET_TRAILERS(X, Head)                                                                  \
    X(Head, Next)                                                                                  \
    X(Head, Tax) X(Head, St) X(Head, Jeq) X(Head, Jset) X(Head, Jgt) X(Head, Jge) X(Head, JeqJeq)

// The ALU operations on X that fuse with the LD M[k] in front of them, the way
// a compiled filter combines two computed values: one spilled to scratch
// memory, the other moved into X.
#define QUILLET_MEMORY_ALU(X) X(Add, +) X(Sub, -) X(Mul, *) X(And, &) X(Or, |)

#define QUILLET_SHM_HEAD(Name, Getter, Size, Mode) QUILLET_TRAILERS(X_, Ld##Name##Shm)
#define QUILLET_MEM_HEAD(Name, Operator) QUILLET_TRAILERS(X_, LdMem##Name##X)

// Every operation, in the order of the enumeration and of Execute's label
// table, both generated from this one list.
// clang-format off
#define QUILLET_OPERATIONS(X)                                                                      \
    X(LdWAbs) X(LdHAbs) X(LdBAbs) X(LdWInd) X(LdHInd) X(LdBInd) X(LdLen) X(LdImm) X(LdMem)         \
    X(LdxImm) X(LdxMem) X(LdxLen) X(LdxMsh) X(St) X(Stx) X(AddK) X(AddX) X(SubK) X(SubX) X(MulK)   \
    X(MulX) X(DivK) X(DivX) X(OrK) X(OrX) X(AndK) X(AndX) X(LshK) X(LshX) X(RshK) X(RshX) X(Neg)   \
    X(Ja) X(JeqK) X(JeqX) X(JgtK) X(JgtX) X(JgeK) X(JgeX) X(JsetK) X(JsetX) X(RetK) X(RetA) X(Tax) \
    X(Txa) X(Reject)                                                                               \
    /* A packet load fused with the conditional jump that follows it: the pair */                 \
    /* the compiled form of nearly every filter is made of. */                                     \
    X(LdWAbsJeq) X(LdHAbsJeq) X(LdBAbsJeq) X(LdWAbsJset) X(LdHAbsJset) X(LdBAbsJset)               \
    X(LdWAbsJgt) X(LdHAbsJgt) X(LdBAbsJgt) X(LdWAbsJge) X(LdHAbsJge) X(LdBAbsJge)                  \
    X(LdWIndJeq) X(LdHIndJeq) X(LdBIndJeq) X(LdWIndJset) X(LdHIndJset) X(LdBIndJset)               \
    X(LdWIndJgt) X(LdHIndJgt) X(LdBIndJgt) X(LdWIndJge) X(LdHIndJge) X(LdBIndJge)                  \
    /* LDX MSH, an indexed load and a conditional jump on K: how a compiled */                    \
    /* filter tests a field behind the IPv4 header (a port, TCP flags). */                         \
    X(MshLdWIndJeq) X(MshLdHIndJeq) X(MshLdBIndJeq) X(MshLdWIndJset) X(MshLdHIndJset)              \
    X(MshLdBIndJset) X(MshLdWIndJgt) X(MshLdHIndJgt) X(MshLdBIndJgt) X(MshLdWIndJge)               \
    X(MshLdHIndJge) X(MshLdBIndJge)                                                                \
    /* The same with a JEQ K chained to another on its false branch. */                            \
    X(LdWAbsJeqJeq) X(LdHAbsJeqJeq) X(LdBAbsJeqJeq) X(LdWIndJeqJeq) X(LdHIndJeqJeq)                \
    X(LdBIndJeqJeq) X(MshLdWIndJeqJeq) X(MshLdHIndJeqJeq) X(MshLdBIndJeqJeq) X(JeqKJeq)            \
    /* A packet load with the TAX or ST behind it. */                                              \
    X(LdWAbsTax) X(LdHAbsTax) X(LdBAbsTax) X(LdWIndTax) X(LdHIndTax) X(LdBIndTax)                  \
    X(LdWAbsSt) X(LdHAbsSt) X(LdBAbsSt) X(LdWIndSt) X(LdHIndSt) X(LdBIndSt)                        \
    /* A packet load, a run of AND, shifts and multiplications or divisions */                    \
    /* by powers of two folded into one shift-and-mask, then a trailer: how a */                  \
    /* compiled filter extracts a field (a header length, a flag, a prefix). */                    \
    QUILLET_PACKET_LOADS(QUILLET_SHM_HEAD)                                                         \
    /* The same folded run on its own. */                                                          \
    QUILLET_TRAILERS(X_, Shm)                                                                      \
    /* LD M[k] and an ALU operation on X, then a trailer. */                                       \
    QUILLET_MEMORY_ALU(QUILLET_MEM_HEAD)                                                           \
    /* A run of ADD, SUB, MUL and NEG on K folded into one multiply-add. */                        \
    X(Affine)                                                                                      \
    /* TXA and the ST behind it. */                                                                \
    X(TxaSt)
// clang-format on

// The dense operations.
#define X_(Head, Trailer) kOp##Head##Trailer,
#define QUILLET_ENUMERATOR(Name) kOp##Name,
enum Op : std::uint8_t { QUILLET_OPERATIONS(QUILLET_ENUMERATOR) OpCount };
#undef QUILLET_ENUMERATOR
#undef X_

constexpr int kTrailerCount = 8;
constexpr int kTrailerJeq = 3;
constexpr int kTrailerJeqJeq = 7;
static_assert(OpCount <= 256);
static_assert(kOpLdHAbsShmNext == kOpLdWAbsShmNext + kTrailerCount);
static_assert(kOpLdBIndShmJeqJeq == kOpLdWAbsShmNext + 6 * kTrailerCount - 1);
static_assert(kOpLdMemOrXJeqJeq == kOpLdMemAddXNext + 5 * kTrailerCount - 1);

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

bool IsPacketLoad(std::uint8_t op) {
    return op >= kOpLdWAbs && op <= kOpLdBInd;
}

// The trailer a fused operation takes for the instruction behind what it
// folded, in QUILLET_TRAILERS order; 0 (go on) when that instruction is none.
int TrailerOf(std::uint8_t op) {
    switch (op) {
    case kOpTax:
        return 1;
    case kOpSt:
        return 2;
    case kOpJeqK:
        return 3;
    case kOpJsetK:
        return 4;
    case kOpJgtK:
        return 5;
    case kOpJgeK:
        return 6;
    default:
        return 0;
    }
}

// The position of an ALU operation on X in QUILLET_MEMORY_ALU, or -1.
int MemoryAluOf(std::uint8_t op) {
    switch (op) {
    case kOpAddX:
        return 0;
    case kOpSubX:
        return 1;
    case kOpMulX:
        return 2;
    case kOpAndX:
        return 3;
    case kOpOrX:
        return 4;
    default:
        return -1;
    }
}

// a -> ((a >> right) << left) & mask, both counts below 32: what any run of
// AND K, LSH K, RSH K and MUL K or DIV K by a power of two does to A.
struct ShiftMask {
    std::uint32_t right = 0;
    std::uint32_t left = 0;
    std::uint32_t mask = 0xFFFFFFFF;

    void Zero() { *this = ShiftMask{0, 0, 0}; }

    // Then a << count. Shifting distributes over the AND, and bits shifted
    // out of ((a >> right) << left) stay out.
    void ShiftLeftBy(std::uint32_t count) {
        if (count >= 32 || left + count >= 32)
            return Zero();
        left += count;
        mask <<= count;
    }
    // Then a >> count. The bits that (v << left) >> count and the single
    // shift of v differ in all land in the top `count` bits, which the
    // shifted mask clears.
    void ShiftRightBy(std::uint32_t count) {
        if (count >= 32)
            return Zero();
        mask >>= count;
        if (count <= left) {
            left -= count;
            return;
        }
        right += count - left;
        left = 0;
        if (right >= 32)
            Zero();
    }
    // Folds one ALU operation on K; false when it is not of the kind.
    bool Fold(std::uint8_t op, std::uint32_t k) {
        switch (op) {
        case kOpAndK:
            mask &= k;
            return true;
        case kOpLshK:
            ShiftLeftBy(k); // already reduced to its low 8 bits
            return true;
        case kOpRshK:
            ShiftRightBy(k);
            return true;
        case kOpMulK:
            if (k == 0)
                Zero();
            else if (std::has_single_bit(k))
                ShiftLeftBy(static_cast<std::uint32_t>(std::countr_zero(k)));
            else
                return false;
            return true;
        case kOpDivK:
            if (!std::has_single_bit(k))
                return false;
            ShiftRightBy(static_cast<std::uint32_t>(std::countr_zero(k)));
            return true;
        default:
            return false;
        }
    }
};

// a -> a * mul + add (mod 2^32): what any run of ADD K, SUB K, MUL K and NEG
// does to A.
struct Affine {
    std::uint32_t mul = 1;
    std::uint32_t add = 0;

    bool Fold(std::uint8_t op, std::uint32_t k) {
        switch (op) {
        case kOpAddK:
            add += k;
            return true;
        case kOpSubK:
            add -= k;
            return true;
        case kOpMulK:
            mul *= k;
            add *= k;
            return true;
        case kOpNeg:
            mul = 0u - mul;
            add = 0u - add;
            return true;
        default:
            return false;
        }
    }
};

// True when some LD M[k] or LDX M[k] may run before every path to it has
// stored to word k, so that the scratch words must start at 0. Jumps only go
// forward, so a pass in order meets each instruction after all the
// instructions that lead to it.
bool ReadsUnwrittenScratch(std::span<const FilterInstruction> program) {
    const std::size_t n = program.size();
    std::vector<std::uint16_t> written(n, 0); // stored on every path that reaches it
    std::vector<bool> reached(n, false);
    reached[0] = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!reached[i])
            continue;
        const FilterInstruction& insn = program[i];
        const std::uint16_t bit = insn.k < kScratchWords ? 1u << insn.k : 0;
        std::uint16_t after = written[i];
        switch (insn.code) {
        case bpf::kLd | bpf::kMem:
        case bpf::kLdx | bpf::kW | bpf::kMem:
            if ((written[i] & bit) == 0)
                return true;
            break;
        case bpf::kSt:
        case bpf::kStx:
            after |= bit;
            break;
        default:
            break;
        }
        auto reach = [&](std::size_t target) {
            if (target >= n)
                return;
            written[target] = reached[target] ? written[target] & after : after;
            reached[target] = true;
        };
        switch (OpOf(insn.code)) {
        case kOpRetK:
        case kOpRetA:
        case kOpReject:
            break;
        case kOpJa:
            reach(i + 1 + insn.k);
            break;
        case kOpJeqK:
        case kOpJeqX:
        case kOpJgtK:
        case kOpJgtX:
        case kOpJgeK:
        case kOpJgeX:
        case kOpJsetK:
        case kOpJsetX:
            reach(i + 1 + insn.jt);
            reach(i + 1 + insn.jf);
            break;
        default:
            reach(i + 1);
            break;
        }
    }
    return false;
}

} // namespace

std::optional<PreparedFilter> PreparedFilter::Prepare(std::span<const FilterInstruction> program) {
    if (!ValidateFilterProgram(program))
        return std::nullopt;
    PreparedFilter prepared;
    const std::size_t n = program.size();
    prepared.code_.resize(n);
    Operation* const base = prepared.code_.data();
    for (std::size_t i = 0; i < n; ++i) {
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
        default:
            break;
        }
    }
    prepared.readsScratch_ = ReadsUnwrittenScratch(program);

    // Each operation is then fused with the instructions behind it, read
    // from this unfused copy. Those instructions keep their own operations
    // for the jumps that land on them, so a fused operation never needs to
    // know where jumps go.
    const std::vector<Operation> plain = prepared.code_;
    const Operation* const p = plain.data();
    // True when the instruction at `t` is a JEQ K whose false branch lands on
    // another JEQ K. (The operations behind `t` are not fused yet.)
    auto chainsJeq = [&](std::size_t t) {
        return p[t].op == kOpJeqK && p[p[t].jf - base].op == kOpJeqK;
    };
    // Sets the trailer for the instruction at `t` (jump targets, the
    // constant, where to go on) and returns its number.
    auto trail = [&](Operation& out, std::size_t t) {
        int trailer = TrailerOf(p[t].op);
        if (trailer == kTrailerJeq && chainsJeq(t))
            trailer = kTrailerJeqJeq;
        if (trailer >= kTrailerJeq) {
            out.k2 = p[t].k;
            out.jt = p[t].jt;
            out.jf = p[t].jf;
        } else {
            if (trailer == 2)
                out.k2 = p[t].k;
            // The last instruction returns, so t + 1 is still inside.
            out.jt = base + t + (trailer != 0 ? 1 : 0);
        }
        return trailer;
    };
    // The length of the run of ALU operations from `from` that fold into `f`.
    auto foldRun = [&](std::size_t from, auto& f) {
        std::size_t count = 0;
        while (from + count < n && f.Fold(p[from + count].op, p[from + count].k))
            ++count;
        return count;
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        Operation& out = base[i];
        const std::uint8_t op = p[i].op;
        if (op == kOpLdxMsh && i + 2 < n && p[i + 1].op >= kOpLdWInd && p[i + 1].op <= kOpLdBInd) {
            const Op fused = FusedOp(p[i + 1].op, p[i + 2].op);
            if (fused == kOpReject)
                continue;
            out.op = chainsJeq(i + 2)
                         ? static_cast<std::uint8_t>(kOpMshLdWIndJeqJeq + (p[i + 1].op - kOpLdWInd))
                         : static_cast<std::uint8_t>(kOpMshLdWIndJeq + (fused - kOpLdWIndJeq));
            out.k2 = p[i + 1].k;
            out.k3 = p[i + 2].k;
            out.jt = p[i + 2].jt;
            out.jf = p[i + 2].jf;
        } else if (IsPacketLoad(op)) {
            ShiftMask f;
            const std::size_t run = foldRun(i + 1, f);
            const std::size_t t = i + 1 + run;
            if (run > 0) {
                out.op = static_cast<std::uint8_t>(
                    kOpLdWAbsShmNext + kTrailerCount * (op - kOpLdWAbs) + trail(out, t));
                out.shiftRight = static_cast<std::uint8_t>(f.right);
                out.shiftLeft = static_cast<std::uint8_t>(f.left);
                out.k3 = f.mask;
            } else if (const Op fused = FusedOp(op, p[t].op); fused != kOpReject) {
                out.op = chainsJeq(t)
                             ? static_cast<std::uint8_t>(kOpLdWAbsJeqJeq + (op - kOpLdWAbs))
                             : static_cast<std::uint8_t>(fused);
                out.k2 = p[t].k;
                out.jt = p[t].jt;
                out.jf = p[t].jf;
            } else if (p[t].op == kOpTax || p[t].op == kOpSt) {
                const Op first = p[t].op == kOpTax ? kOpLdWAbsTax : kOpLdWAbsSt;
                trail(out, t);
                out.op = static_cast<std::uint8_t>(first + (op - kOpLdWAbs));
            }
        } else if (op == kOpLdMem && MemoryAluOf(p[i + 1].op) >= 0) {
            const int alu = MemoryAluOf(p[i + 1].op);
            out.op = static_cast<std::uint8_t>(kOpLdMemAddXNext + kTrailerCount * alu +
                                               trail(out, i + 2));
        } else if (chainsJeq(i)) {
            // Keeps its own constant and targets: a JeqJeq trailer in front
            // of it reads them.
            out.op = kOpJeqKJeq;
        } else if (op == kOpTxa && p[i + 1].op == kOpSt) {
            out.op = kOpTxaSt;
            trail(out, i + 1);
        } else {
            ShiftMask f;
            const std::size_t run = foldRun(i, f);
            Affine g;
            const std::size_t affineRun = foldRun(i, g);
            if (affineRun >= 2 && affineRun > run) {
                out.op = kOpAffine;
                out.k = g.mul;
                out.k2 = g.add;
                out.jt = base + i + affineRun;
            } else if (run >= 2 || (run == 1 && TrailerOf(p[i + 1].op) != 0)) {
                out.op = static_cast<std::uint8_t>(kOpShmNext + trail(out, i + run));
                out.shiftRight = static_cast<std::uint8_t>(f.right);
                out.shiftLeft = static_cast<std::uint8_t>(f.left);
                out.k3 = f.mask;
            }
        }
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
#define X_(Head, Trailer) &&Head##Trailer,
#define QUILLET_LABEL(Name) &&Name,
    static const void* const kLabels[] = {QUILLET_OPERATIONS(QUILLET_LABEL)};
#undef QUILLET_LABEL
#undef X_
    static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == OpCount);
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

// The fused families: a head that leaves its result in A, then a trailer.
#define QUILLET_LOAD_Abs(Getter, Size)                                                             \
    if (!packet.Reaches(pc->end))                                                                  \
        return 0;                                                                                  \
    a = packet.Getter(pc->k);
#define QUILLET_LOAD_Ind(Getter, Size)                                                             \
    {                                                                                              \
        const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k;                        \
        if (!packet.Has(offset, Size))                                                             \
            return 0;                                                                              \
        a = packet.Getter(offset);                                                                 \
    }
#define QUILLET_SHIFT_MASK() a = ((a >> pc->shiftRight) << pc->shiftLeft) & pc->k3;
#define QUILLET_TRAIL_Next()                                                                       \
    pc = pc->jt;                                                                                   \
    QUILLET_DISPATCH();
#define QUILLET_TRAIL_Tax()                                                                        \
    x = a;                                                                                         \
    pc = pc->jt;                                                                                   \
    QUILLET_DISPATCH();
#define QUILLET_TRAIL_St()                                                                         \
    mem[pc->k2] = a;                                                                               \
    pc = pc->jt;                                                                                   \
    QUILLET_DISPATCH();
#define QUILLET_TRAIL_Jeq() QUILLET_JUMP(a == pc->k2);
#define QUILLET_TRAIL_Jset() QUILLET_JUMP((a & pc->k2) != 0);
#define QUILLET_TRAIL_Jgt() QUILLET_JUMP(a > pc->k2);
#define QUILLET_TRAIL_Jge() QUILLET_JUMP(a >= pc->k2);
// The false branch lands on a plain JEQ K: its test runs here.
#define QUILLET_TRAIL_JeqJeq()                                                                     \
    if (a == pc->k2) {                                                                             \
        pc = pc->jt;                                                                               \
        QUILLET_DISPATCH();                                                                        \
    }                                                                                              \
    pc = pc->jf;                                                                                   \
    QUILLET_JUMP(a == pc->k);
#define QUILLET_EACH_TRAILER(F, ...)                                                               \
    F(Next, __VA_ARGS__)                                                                           \
    F(Tax, __VA_ARGS__)                                                                            \
    F(St, __VA_ARGS__)                                                                             \
    F(Jeq, __VA_ARGS__)                                                                            \
    F(Jset, __VA_ARGS__) F(Jgt, __VA_ARGS__) F(Jge, __VA_ARGS__) F(JeqJeq, __VA_ARGS__)

#define QUILLET_LOAD_THEN(Name, Getter, Size, Mode)                                                \
    Ld##Name##Tax : {QUILLET_LOAD_##Mode(Getter, Size) QUILLET_TRAIL_Tax()} Ld##Name##St           \
        : {QUILLET_LOAD_##Mode(Getter, Size) QUILLET_TRAIL_St()}
    QUILLET_PACKET_LOADS(QUILLET_LOAD_THEN)

#define QUILLET_LOAD_JEQ_JEQ(Name, Getter, Size, Mode)                                             \
    Ld##Name##JeqJeq : {QUILLET_LOAD_##Mode(Getter, Size) QUILLET_TRAIL_JeqJeq()}
    QUILLET_PACKET_LOADS(QUILLET_LOAD_JEQ_JEQ)

#define QUILLET_MSH_JEQ_JEQ(Name, Getter, Size)                                                    \
    MshLd##Name##IndJeqJeq : {                                                                     \
        if (!packet.Reaches(pc->end))                                                              \
            return 0;                                                                              \
        x = 4 * (packet.Byte(pc->k) & 0x0F);                                                       \
        const std::uint64_t offset = static_cast<std::uint64_t>(x) + pc->k2;                       \
        if (!packet.Has(offset, Size))                                                             \
            return 0;                                                                              \
        a = packet.Getter(offset);                                                                 \
        if (a == pc->k3) {                                                                         \
            pc = pc->jt;                                                                           \
            QUILLET_DISPATCH();                                                                    \
        }                                                                                          \
        pc = pc->jf;                                                                               \
        QUILLET_JUMP(a == pc->k);                                                                  \
    }
    QUILLET_MSH_JEQ_JEQ(W, Word, 4)
    QUILLET_MSH_JEQ_JEQ(H, Half, 2)
    QUILLET_MSH_JEQ_JEQ(B, Byte, 1)

JeqKJeq:
    if (a == pc->k) {
        pc = pc->jt;
        QUILLET_DISPATCH();
    }
    pc = pc->jf;
    QUILLET_JUMP(a == pc->k);

#define QUILLET_LOAD_SHM(Trailer, Name, Getter, Size, Mode)                                        \
    Ld##Name##Shm##Trailer                                                                         \
        : {QUILLET_LOAD_##Mode(Getter, Size) QUILLET_SHIFT_MASK() QUILLET_TRAIL_##Trailer()}
#define QUILLET_LOAD_SHM_ALL(Name, Getter, Size, Mode)                                             \
    QUILLET_EACH_TRAILER(QUILLET_LOAD_SHM, Name, Getter, Size, Mode)
    QUILLET_PACKET_LOADS(QUILLET_LOAD_SHM_ALL)

#define QUILLET_SHM(Trailer, Unused) Shm##Trailer : {QUILLET_SHIFT_MASK() QUILLET_TRAIL_##Trailer()}
    QUILLET_EACH_TRAILER(QUILLET_SHM, 0)

#define QUILLET_MEMORY(Trailer, Name, Operator)                                                    \
    LdMem##Name##X##Trailer : {                                                                    \
        a = mem[pc->k] Operator x;                                                                 \
        QUILLET_TRAIL_##Trailer()                                                                  \
    }
#define QUILLET_MEMORY_ALL(Name, Operator) QUILLET_EACH_TRAILER(QUILLET_MEMORY, Name, Operator)
    QUILLET_MEMORY_ALU(QUILLET_MEMORY_ALL)

Affine:
    a = a * pc->k + pc->k2;
    pc = pc->jt;
    QUILLET_DISPATCH();
TxaSt:
    a = x;
    mem[pc->k2] = a;
    pc = pc->jt;
    QUILLET_DISPATCH();

#undef QUILLET_LOAD_THEN
#undef QUILLET_LOAD_JEQ_JEQ
#undef QUILLET_MSH_JEQ_JEQ
#undef QUILLET_TRAIL_JeqJeq
#undef QUILLET_LOAD_SHM
#undef QUILLET_LOAD_SHM_ALL
#undef QUILLET_SHM
#undef QUILLET_MEMORY
#undef QUILLET_MEMORY_ALL
#undef QUILLET_EACH_TRAILER
#undef QUILLET_TRAIL_Next
#undef QUILLET_TRAIL_Tax
#undef QUILLET_TRAIL_St
#undef QUILLET_TRAIL_Jeq
#undef QUILLET_TRAIL_Jset
#undef QUILLET_TRAIL_Jgt
#undef QUILLET_TRAIL_Jge
#undef QUILLET_SHIFT_MASK
#undef QUILLET_LOAD_Abs
#undef QUILLET_LOAD_Ind

#undef QUILLET_LOAD_ABS_JUMP
#undef QUILLET_LOAD_IND_JUMP
#undef QUILLET_MSH_LOAD_IND_JUMP

#undef QUILLET_NEXT
#undef QUILLET_DISPATCH
#undef QUILLET_JUMP
}

#undef QUILLET_SINGLE_COPY
#undef QUILLET_OPERATIONS
#undef QUILLET_MEM_HEAD
#undef QUILLET_SHM_HEAD
#undef QUILLET_MEMORY_ALU
#undef QUILLET_TRAILERS
#undef QUILLET_PACKET_LOADS

template <typename Packet>
const void* const* PreparedFilter::LabelsOf() {
    // The probe's arguments come from a volatile, so that no compiler makes a
    // copy of Execute specialised on them: its labels would not be Execute's.
    static const void* const* const kLabels = [] {
        const PreparedFilter probe;
        volatile std::uint32_t zero = 0;
        (void)probe.Execute(Packet(nullptr, zero), zero);
        return probe.labels_;
    }();
    return kLabels;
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
