#include "driver/filter/filter_machine.h"
#include "driver/filter/prepared_filter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace quillet::driver {
namespace {

using namespace bpf;

using Program = std::vector<FilterInstruction>;

constexpr FilterInstruction kRetA = Stmt(kRet | kA);
constexpr std::uint32_t kWire = 60;

// A 20-byte frame whose bytes all differ and have both nibbles set, so that
// shifts and masks of a loaded value rarely give the same result by chance.
std::vector<std::uint8_t> Frame() {
    std::vector<std::uint8_t> frame(20);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(0x9C + 7 * i);
    return frame;
}

// The frame as a header and a second part in separate, exactly sized
// allocations, for every header length.
struct Split {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> rest;
};

std::vector<Split> Splits(const std::vector<std::uint8_t>& frame) {
    std::vector<Split> splits;
    for (std::size_t h = 0; h <= frame.size(); ++h)
        splits.push_back({{frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(h)},
                          {frame.begin() + static_cast<std::ptrdiff_t>(h), frame.end()}});
    return splits;
}

class PreparedAgreement : public ::testing::Test {
protected:
    // The prepared program, over one buffer and at every split, must give
    // what the interpreter gives.
    void ExpectAgrees(const Program& program) {
        const std::optional<PreparedFilter> prepared = PreparedFilter::Prepare(program);
        ASSERT_TRUE(prepared.has_value());
        const std::uint32_t expected = RunFilter(program, frame_.data(), kWire, length_);
        ASSERT_EQ(prepared->Run(frame_.data(), kWire, length_), expected);
        for (const Split& s : splits_) {
            ASSERT_EQ(prepared->RunTwoPart(s.header.data(),
                                           static_cast<std::uint32_t>(s.header.size()),
                                           s.rest.data(), kWire, length_),
                      expected)
                << "header length " << s.header.size();
        }
    }

    // Also with a jump over the first `skip` instructions of `body` onto
    // each later one, A and X set beforehand, so that a jump into the middle
    // of what the prepared form fuses lands on an operation of its own.
    void ExpectAgreesEntered(const Program& prefix, const Program& body) {
        Program whole = prefix;
        whole.insert(whole.end(), body.begin(), body.end());
        ExpectAgrees(whole);
        if (HasFatalFailure())
            return;
        for (std::uint32_t skip = 1; skip + 1 < body.size(); ++skip) {
            Program entered = prefix;
            entered.push_back(Stmt(kLd | kImm, 0x3C5A0F96));
            entered.push_back(Stmt(kLdx | kW | kImm, 6));
            entered.push_back(Stmt(kJmp | kJa, skip));
            entered.insert(entered.end(), body.begin(), body.end());
            SCOPED_TRACE(::testing::Message() << "entered past " << skip);
            ExpectAgrees(entered);
            if (HasFatalFailure())
                return;
        }
    }

    // Every way a fused operation can end, behind `prefix` + `head`: no
    // trailer, TAX, ST, each jump on K against constants around A, and a JEQ
    // K chained to a second one. Each variant ends in returns that show A, X
    // or the stored word.
    void ExpectEveryTrailerAgrees(const Program& prefix, const Program& head) {
        Program probe = prefix;
        probe.insert(probe.end(), head.begin(), head.end());
        probe.push_back(kRetA);
        // A behind the head; 0 when it rejects, and then any constant will do.
        const std::uint32_t v = RunFilter(probe, frame_.data(), kWire, length_);

        auto with = [&](std::initializer_list<FilterInstruction> tail) {
            Program body = head;
            body.insert(body.end(), tail);
            ExpectAgreesEntered(prefix, body);
        };
        const FilterInstruction txa = Stmt(kMisc | kTxa);
        with({kRetA});
        with({txa, kRetA});
        with({Stmt(kMisc | kTax), kRetA});
        with({Stmt(kMisc | kTax), Stmt(kLd | kImm, 0), txa, kRetA});
        with({Stmt(kSt, 7), kRetA});
        with({Stmt(kSt, 7), Stmt(kLd | kImm, 0), Stmt(kLd | kMem, 7), kRetA});
        if (HasFatalFailure())
            return;
        // The returns show A on one branch and X on the other.
        for (const std::uint16_t jump :
             {kJmp | kJeq | kK, kJmp | kJset | kK, kJmp | kJgt | kK, kJmp | kJge | kK}) {
            for (const std::uint32_t c : {v, v - 1, v + 1, 0u}) {
                SCOPED_TRACE(::testing::Message() << "jump " << jump << " constant " << c);
                with({Jump(jump, c, 0, 1), kRetA, txa, kRetA});
                if (HasFatalFailure())
                    return;
            }
        }
        for (const std::uint32_t first : {v, v + 1}) {
            for (const std::uint32_t second : {v, v - 1}) {
                SCOPED_TRACE(::testing::Message() << "jeq " << first << " then jeq " << second);
                // JEQ first -> A, else JEQ second -> 5, else X.
                with({Jump(kJmp | kJeq | kK, first, 1, 0), Jump(kJmp | kJeq | kK, second, 1, 2),
                      kRetA, Stmt(kRet | kK, 5), txa, kRetA});
                // The second JEQ chained to a third.
                with({Jump(kJmp | kJeq | kK, first, 2, 0), Jump(kJmp | kJeq | kK, second, 1, 0),
                      Jump(kJmp | kJeq | kK, v, 1, 2), kRetA, Stmt(kRet | kK, 5), txa, kRetA});
                if (HasFatalFailure())
                    return;
            }
        }
    }

    const std::vector<std::uint8_t> frame_ = Frame();
    const std::uint32_t length_ = static_cast<std::uint32_t>(frame_.size());
    const std::vector<Split> splits_ = Splits(frame_);
};

// Runs of ALU operations on K: those that fold into one shift-and-mask (AND,
// shifts, MUL and DIV by powers of two, counts of 32 and more, counts whose
// low 8 bits are small), those that fold into a multiply-add, and those that
// end a run part-way.
std::vector<Program> AluRuns() {
    return {
        {},
        {Stmt(kAlu | kAnd | kK, 0xF0)},
        {Stmt(kAlu | kRsh | kK, 4), Stmt(kAlu | kMul | kK, 4)},
        {Stmt(kAlu | kAnd | kK, 0x0F), Stmt(kAlu | kLsh | kK, 2)},
        {Stmt(kAlu | kAnd | kK, 0xF0), Stmt(kAlu | kRsh | kK, 2)},
        {Stmt(kAlu | kLsh | kK, 30), Stmt(kAlu | kRsh | kK, 31)},
        {Stmt(kAlu | kLsh | kK, 31), Stmt(kAlu | kLsh | kK, 1)},
        {Stmt(kAlu | kLsh | kK, 3), Stmt(kAlu | kRsh | kK, 7), Stmt(kAlu | kLsh | kK, 9)},
        {Stmt(kAlu | kRsh | kK, 2), Stmt(kAlu | kLsh | kK, 3), Stmt(kAlu | kRsh | kK, 1),
         Stmt(kAlu | kAnd | kK, 0xFFFF)},
        {Stmt(kAlu | kRsh | kK, 20), Stmt(kAlu | kRsh | kK, 12)},
        {Stmt(kAlu | kRsh | kK, 40)},
        {Stmt(kAlu | kLsh | kK, 0x120), Stmt(kAlu | kAnd | kK, 0xFF)},
        {Stmt(kAlu | kRsh | kK, 0x103), Stmt(kAlu | kAnd | kK, 0xFF)},
        {Stmt(kAlu | kMul | kK, 0), Stmt(kAlu | kAnd | kK, 0xFF)},
        {Stmt(kAlu | kMul | kK, 1), Stmt(kAlu | kMul | kK, 0x80000000)},
        {Stmt(kAlu | kDiv | kK, 8), Stmt(kAlu | kDiv | kK, 1)},
        {Stmt(kAlu | kDiv | kK, 0x80000000), Stmt(kAlu | kLsh | kK, 4)},
        {Stmt(kAlu | kAnd | kK, 0xFF), Stmt(kAlu | kDiv | kK, 3), Stmt(kAlu | kLsh | kK, 1)},
        {Stmt(kAlu | kAnd | kK, 0xFF), Stmt(kAlu | kOr | kK, 0x100)},
        {Stmt(kAlu | kMul | kK, 3), Stmt(kAlu | kRsh | kK, 1)},
        {Stmt(kAlu | kAdd | kK, 5), Stmt(kAlu | kSub | kK, 9)},
        {Stmt(kAlu | kAdd | kK, 1), Stmt(kAlu | kMul | kK, 0x10001), Stmt(kAlu | kNeg)},
        {Stmt(kAlu | kMul | kK, 16), Stmt(kAlu | kAdd | kK, 0xFFFFFFFF), Stmt(kAlu | kRsh | kK, 4)},
    };
}

// A packet load, then a run of ALU operations on K, then each trailer: the
// prepared form folds the run into the load and the trailer as well. Offsets
// inside, at the last bytes and just past the frame; X small and huge for the
// indexed loads.
TEST_F(PreparedAgreement, PacketLoadsWithFoldedRunsAndTrailers) {
    const std::uint16_t loads[] = {kLd | kW | kAbs, kLd | kH | kAbs, kLd | kB | kAbs,
                                   kLd | kW | kInd, kLd | kH | kInd, kLd | kB | kInd};
    for (const std::uint16_t load : loads) {
        const bool indexed = (load & 0xE0) == kInd;
        for (const std::uint32_t k : {1u, 18u, 20u}) {
            for (const std::uint32_t xv : indexed ? std::vector<std::uint32_t>{1, 0xFFFFFFFF}
                                                  : std::vector<std::uint32_t>{3}) {
                for (const Program& run : AluRuns()) {
                    SCOPED_TRACE(::testing::Message() << "load " << load << " k " << k << " x "
                                                      << xv << " run of " << run.size());
                    Program head = {Stmt(load, k)};
                    head.insert(head.end(), run.begin(), run.end());
                    ExpectEveryTrailerAgrees({Stmt(kLdx | kW | kImm, xv)}, head);
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// An MSH, an indexed load and a JEQ K chained to a second JEQ K.
TEST_F(PreparedAgreement, MshIndexedLoadsWithEveryTrailer) {
    for (const std::uint16_t load : {kLd | kW | kInd, kLd | kH | kInd, kLd | kB | kInd}) {
        for (const std::uint32_t msh : {0u, 14u, 19u, 20u}) {
            for (const std::uint32_t k : {0u, 2u, 0xFFFFFFFFu}) {
                SCOPED_TRACE(::testing::Message()
                             << "msh " << msh << " load " << load << " k " << k);
                ExpectEveryTrailerAgrees({Stmt(kLdx | kW | kImm, 9)},
                                         {Stmt(kLdx | kB | kMsh, msh), Stmt(load, k)});
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// LD M[k] and an ALU operation on X, then each trailer; TXA with the ST
// behind it; a run of ALU operations on its own; a JEQ K on its own.
TEST_F(PreparedAgreement, RegisterAndScratchHeadsWithEveryTrailer) {
    for (const std::uint32_t xv : {0u, 5u, 0x80000001u}) {
        const Program prefix = {Stmt(kLd | kImm, 0xF0F0A5A5), Stmt(kSt, 3),
                                Stmt(kLdx | kW | kImm, xv), Stmt(kLd | kImm, 0x11)};
        for (const std::uint16_t alu : {kAdd, kSub, kMul, kAnd, kOr, kDiv, kLsh}) {
            SCOPED_TRACE(::testing::Message() << "x " << xv << " alu " << alu);
            ExpectEveryTrailerAgrees(prefix, {Stmt(kLd | kMem, 3), Stmt(kAlu | alu | kX)});
            if (HasFatalFailure())
                return;
        }
        SCOPED_TRACE(::testing::Message() << "x " << xv);
        ExpectEveryTrailerAgrees(prefix, {Stmt(kMisc | kTxa)});
        for (const Program& run : AluRuns()) {
            SCOPED_TRACE(::testing::Message() << "run of " << run.size());
            ExpectEveryTrailerAgrees({prefix[0], prefix[2]}, run);
            if (HasFatalFailure())
                return;
        }
    }
}

// The scratch words start at 0 wherever a path reads one before storing
// it, even when another path stores it first.
TEST_F(PreparedAgreement, ScratchReadBeforeAStoreOnSomePathIsZero) {
    const Program program = {
        Stmt(kLd | kB | kAbs, 0),           // 0x9C
        Jump(kJmp | kJgt | kK, 0x80, 0, 1), // taken: store first; not taken: read unstored
        Stmt(kSt, 4),
        Stmt(kLd | kMem, 4),
        Stmt(kAlu | kAdd | kK, 1),
        kRetA,
    };
    ExpectAgrees(program);
    const std::optional<PreparedFilter> prepared = PreparedFilter::Prepare(program);
    ASSERT_TRUE(prepared.has_value());
    std::vector<std::uint8_t> low = frame_;
    low[0] = 0x10;
    // Stale words left on the stack by a run that stored everything.
    const Program fill = {Stmt(kLd | kImm, 0xFFFFFFFF), Stmt(kSt, 4), kRetA};
    ASSERT_EQ(PreparedFilter::Prepare(fill)->Run(low.data(), kWire, length_), 0xFFFFFFFFu);
    EXPECT_EQ(prepared->Run(low.data(), kWire, length_), 1u);
    EXPECT_EQ(prepared->Run(frame_.data(), kWire, length_), 0x9Du);
}

} // namespace
} // namespace quillet::driver
