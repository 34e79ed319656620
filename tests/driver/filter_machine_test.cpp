#include "driver/filter/filter_machine.h"
#include "driver/filter/prepared_filter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet::driver {
namespace {

using namespace bpf;

// A 20-byte frame whose byte i is 0x10 + i, so every load has a distinct value.
std::vector<std::uint8_t> Frame20() {
    std::vector<std::uint8_t> frame(20);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(0x10 + i);
    return frame;
}

struct RunCase {
    std::string name;
    std::vector<FilterInstruction> program;
    std::uint32_t expected;
    std::uint32_t wireLength = 60;
};

constexpr FilterInstruction kRetA = Stmt(kRet | kA);

std::vector<RunCase> RunCases() {
    return {
        {"ret_k_0_rejects", {Stmt(kRet | kK, 0)}, 0},
        {"ret_k_96_keeps_96", {Stmt(kRet | kK, 96)}, 96},
        {"len_then_ret_a_keeps_whole_frame", {Stmt(kLd | kW | kLen), kRetA}, 60},
        {"ld_w_abs", {Stmt(kLd | kW | kAbs, 1), kRetA}, 0x11121314},
        {"ld_h_abs", {Stmt(kLd | kH | kAbs, 2), kRetA}, 0x1213},
        {"ld_b_abs", {Stmt(kLd | kB | kAbs, 3), kRetA}, 0x13},
        {"ld_w_abs_last_four_bytes", {Stmt(kLd | kW | kAbs, 16), kRetA}, 0x20212223},
        {"ld_w_abs_past_end_rejects", {Stmt(kLd | kW | kAbs, 17), Stmt(kRet | kK, 1)}, 0},
        {"ld_h_abs_last_two_bytes", {Stmt(kLd | kH | kAbs, 18), kRetA}, 0x2223},
        {"ld_h_abs_past_end_rejects", {Stmt(kLd | kH | kAbs, 19), Stmt(kRet | kK, 1)}, 0},
        {"ld_b_abs_last_byte", {Stmt(kLd | kB | kAbs, 19), kRetA}, 0x23},
        {"ld_b_abs_at_length_rejects", {Stmt(kLd | kB | kAbs, 20), Stmt(kRet | kK, 1)}, 0},
        {"ld_w_abs_huge_offset_rejects",
         {Stmt(kLd | kW | kAbs, 0xFFFFFFFE), Stmt(kRet | kK, 1)},
         0},
        {"ld_b_ind", {Stmt(kLdx | kW | kImm, 2), Stmt(kLd | kB | kInd, 1), kRetA}, 0x13},
        {"ld_h_ind", {Stmt(kLdx | kW | kImm, 10), Stmt(kLd | kH | kInd, 8), kRetA}, 0x2223},
        {"ld_w_ind_past_end_rejects",
         {Stmt(kLdx | kW | kImm, 10), Stmt(kLd | kW | kInd, 7), Stmt(kRet | kK, 1)},
         0},
        {"ld_b_ind_wrapping_offset_rejects",
         {Stmt(kLdx | kW | kImm, 0xFFFFFFFF), Stmt(kLd | kB | kInd, 2), Stmt(kRet | kK, 1)},
         0},
        {"ld_imm", {Stmt(kLd | kImm, 77), kRetA}, 77},
        {"ld_mem_before_store_is_0", {Stmt(kLd | kMem, 5), Stmt(kAlu | kAdd | kK, 7), kRetA}, 7},
        {"st_then_ld_mem",
         {Stmt(kLd | kImm, 9), Stmt(kSt, 15), Stmt(kLd | kImm, 0), Stmt(kLd | kMem, 15), kRetA},
         9},
        {"stx_then_ldx_mem_then_txa",
         {Stmt(kLdx | kW | kImm, 41), Stmt(kStx, 3), Stmt(kLdx | kW | kImm, 0),
          Stmt(kLdx | kW | kMem, 3), Stmt(kMisc | kTxa), kRetA},
         41},
        {"ldx_len", {Stmt(kLdx | kW | kLen), Stmt(kMisc | kTxa), kRetA}, 60},
        {"ldx_msh", {Stmt(kLdx | kB | kMsh, 5), Stmt(kMisc | kTxa), kRetA}, 4 * (0x15 & 0x0F)},
        {"ldx_msh_past_end_rejects", {Stmt(kLdx | kB | kMsh, 20), Stmt(kRet | kK, 1)}, 0},
        {"tax",
         {Stmt(kLd | kImm, 6), Stmt(kMisc | kTax), Stmt(kLd | kImm, 0), Stmt(kMisc | kTxa), kRetA},
         6},
        {"add_k_wraps", {Stmt(kLd | kImm, 0xFFFFFFFF), Stmt(kAlu | kAdd | kK, 2), kRetA}, 1},
        {"add_x",
         {Stmt(kLd | kImm, 5), Stmt(kLdx | kW | kImm, 6), Stmt(kAlu | kAdd | kX), kRetA},
         11},
        {"sub_k_wraps", {Stmt(kLd | kImm, 1), Stmt(kAlu | kSub | kK, 2), kRetA}, 0xFFFFFFFF},
        {"sub_x",
         {Stmt(kLd | kImm, 9), Stmt(kLdx | kW | kImm, 4), Stmt(kAlu | kSub | kX), kRetA},
         5},
        {"mul_k_wraps", {Stmt(kLd | kImm, 0x80000001), Stmt(kAlu | kMul | kK, 2), kRetA}, 2},
        {"mul_x",
         {Stmt(kLd | kImm, 7), Stmt(kLdx | kW | kImm, 6), Stmt(kAlu | kMul | kX), kRetA},
         42},
        {"div_k_unsigned",
         {Stmt(kLd | kImm, 0xFFFFFFFF), Stmt(kAlu | kDiv | kK, 2), kRetA},
         0x7FFFFFFF},
        {"div_x",
         {Stmt(kLd | kImm, 42), Stmt(kLdx | kW | kImm, 5), Stmt(kAlu | kDiv | kX), kRetA},
         8},
        {"div_x_by_zero_rejects",
         {Stmt(kLd | kImm, 42), Stmt(kAlu | kDiv | kX), Stmt(kRet | kK, 1)},
         0},
        {"or_k", {Stmt(kLd | kImm, 0x0F), Stmt(kAlu | kOr | kK, 0xF0), kRetA}, 0xFF},
        {"or_x", {Stmt(kLd | kImm, 1), Stmt(kLdx | kW | kImm, 2), Stmt(kAlu | kOr | kX), kRetA}, 3},
        {"and_k", {Stmt(kLd | kImm, 0x3C), Stmt(kAlu | kAnd | kK, 0x0F), kRetA}, 0x0C},
        {"and_x",
         {Stmt(kLd | kImm, 6), Stmt(kLdx | kW | kImm, 3), Stmt(kAlu | kAnd | kX), kRetA},
         2},
        {"lsh_k_31", {Stmt(kLd | kImm, 1), Stmt(kAlu | kLsh | kK, 31), kRetA}, 0x80000000},
        {"lsh_k_32_gives_0",
         {Stmt(kLd | kImm, 1), Stmt(kAlu | kLsh | kK, 32), Stmt(kAlu | kAdd | kK, 5), kRetA},
         5},
        {"lsh_k_uses_low_8_bits", {Stmt(kLd | kImm, 1), Stmt(kAlu | kLsh | kK, 0x101), kRetA}, 2},
        {"lsh_x_255_gives_0",
         {Stmt(kLd | kImm, 1), Stmt(kLdx | kW | kImm, 255), Stmt(kAlu | kLsh | kX),
          Stmt(kAlu | kAdd | kK, 5), kRetA},
         5},
        {"rsh_k_is_logical", {Stmt(kLd | kImm, 0x80000000), Stmt(kAlu | kRsh | kK, 31), kRetA}, 1},
        {"rsh_x",
         {Stmt(kLd | kImm, 0x100), Stmt(kLdx | kW | kImm, 0x204), Stmt(kAlu | kRsh | kX), kRetA},
         0x10},
        {"neg", {Stmt(kLd | kImm, 1), Stmt(kAlu | kNeg), kRetA}, 0xFFFFFFFF},
        {"ja_skips_k", {Stmt(kJmp | kJa, 1), Stmt(kRet | kK, 1), Stmt(kRet | kK, 2)}, 2},
        {"jeq_k_true",
         {Stmt(kLd | kImm, 4), Jump(kJmp | kJeq | kK, 4, 0, 1), Stmt(kRet | kK, 1),
          Stmt(kRet | kK, 2)},
         1},
        {"jeq_k_false",
         {Stmt(kLd | kImm, 5), Jump(kJmp | kJeq | kK, 4, 0, 1), Stmt(kRet | kK, 1),
          Stmt(kRet | kK, 2)},
         2},
        {"jeq_x",
         {Stmt(kLd | kImm, 4), Stmt(kLdx | kW | kImm, 4), Jump(kJmp | kJeq | kX, 0, 1, 0),
          Stmt(kRet | kK, 1), Stmt(kRet | kK, 2)},
         2},
        {"jgt_k_is_unsigned",
         {Stmt(kLd | kImm, 0xFFFFFFFF), Jump(kJmp | kJgt | kK, 0x80000000, 0, 1),
          Stmt(kRet | kK, 1), Stmt(kRet | kK, 2)},
         1},
        {"jgt_k_equal_is_false",
         {Stmt(kLd | kImm, 7), Jump(kJmp | kJgt | kK, 7, 0, 1), Stmt(kRet | kK, 1),
          Stmt(kRet | kK, 2)},
         2},
        {"jgt_x",
         {Stmt(kLd | kImm, 8), Stmt(kLdx | kW | kImm, 7), Jump(kJmp | kJgt | kX, 0, 0, 1),
          Stmt(kRet | kK, 1), Stmt(kRet | kK, 2)},
         1},
        {"jge_k_equal_is_true",
         {Stmt(kLd | kImm, 7), Jump(kJmp | kJge | kK, 7, 0, 1), Stmt(kRet | kK, 1),
          Stmt(kRet | kK, 2)},
         1},
        {"jge_x_less_is_false",
         {Stmt(kLd | kImm, 6), Stmt(kLdx | kW | kImm, 7), Jump(kJmp | kJge | kX, 0, 0, 1),
          Stmt(kRet | kK, 1), Stmt(kRet | kK, 2)},
         2},
        {"jset_k",
         {Stmt(kLd | kImm, 0x12), Jump(kJmp | kJset | kK, 0x02, 0, 1), Stmt(kRet | kK, 1),
          Stmt(kRet | kK, 2)},
         1},
        {"jset_k_no_common_bit",
         {Stmt(kLd | kImm, 0x12), Jump(kJmp | kJset | kK, 0x01, 0, 1), Stmt(kRet | kK, 1),
          Stmt(kRet | kK, 2)},
         2},
        {"jset_x",
         {Stmt(kLd | kImm, 0x12), Stmt(kLdx | kW | kImm, 0x10), Jump(kJmp | kJset | kX, 0, 0, 1),
          Stmt(kRet | kK, 1), Stmt(kRet | kK, 2)},
         1},
        {"unknown_code_rejects", {Stmt(0x0D), Stmt(kRet | kK, 1)}, 0},
        {"code_with_high_byte_rejects", {Stmt(0x0100 | kRet | kK, 5), Stmt(kRet | kK, 1)}, 0},
        {"unknown_ret_source_rejects", {Stmt(kRet | 0x08, 5)}, 0},
        // Programs the validator would refuse still end safely when run.
        {"running_off_the_end_rejects", {Stmt(kLd | kImm, 5)}, 0},
        {"jump_past_the_end_rejects", {Stmt(kJmp | kJa, 7), Stmt(kRet | kK, 1)}, 0},
        {"scratch_index_16_rejects", {Stmt(kSt, 16), Stmt(kRet | kK, 1)}, 0},
        {"div_k_by_zero_rejects", {Stmt(kAlu | kDiv | kK, 0), Stmt(kRet | kK, 1)}, 0},
    };
}

class FilterRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(FilterRun, GivesTheExpectedResultInBothViewsAtEverySplit) {
    const RunCase& c = GetParam();
    const std::vector<std::uint8_t> frame = Frame20();
    const auto length = static_cast<std::uint32_t>(frame.size());
    EXPECT_EQ(RunFilter(c.program, frame.data(), c.wireLength, length), c.expected);

    // The two-part view over copies in separate allocations, split at every
    // position, must agree with the one-buffer run.
    for (std::uint32_t h = 0; h <= length; ++h) {
        const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + h);
        const std::vector<std::uint8_t> rest(frame.begin() + h, frame.end());
        EXPECT_EQ(RunFilterTwoPart(c.program, header.data(), h, rest.data(), c.wireLength, length),
                  c.expected)
            << "header length " << h;
    }

    // The receive path's prepared form gives the same for every valid program.
    const std::optional<PreparedFilter> prepared = PreparedFilter::Prepare(c.program);
    ASSERT_EQ(prepared.has_value(), ValidateFilterProgram(c.program));
    if (!prepared)
        return;
    EXPECT_EQ(prepared->Run(frame.data(), c.wireLength, length), c.expected);
    for (std::uint32_t h = 0; h <= length; ++h) {
        const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + h);
        const std::vector<std::uint8_t> rest(frame.begin() + h, frame.end());
        EXPECT_EQ(prepared->RunTwoPart(header.data(), h, rest.data(), c.wireLength, length),
                  c.expected)
            << "prepared, header length " << h;
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSet, FilterRun, ::testing::ValuesIn(RunCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FilterMachine, NoProgramKeepsTheWholeFrame) {
    const std::vector<std::uint8_t> frame = Frame20();
    EXPECT_EQ(RunFilter({}, frame.data(), 60, 20), kWholeFrame);
    EXPECT_EQ(RunFilterTwoPart({}, frame.data(), 14, frame.data() + 14, 60, 20), kWholeFrame);
}

TEST(FilterMachine, TwoPartHalfLoadAtOffset13CombinesHeaderAndSecondPart) {
    const std::uint8_t header[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB};
    const std::uint8_t rest[6] = {0xCD, 0, 0, 0, 0, 0};
    const std::vector<FilterInstruction> program = {Stmt(kLd | kH | kAbs, 13), kRetA};
    EXPECT_EQ(RunFilterTwoPart(program, header, 14, rest, 20, 20), 0xABCDu);
}

TEST(FilterMachine, TwoPartLoadsStopAtTheBufferLengthNotAtTheSecondPartsEnd) {
    // The buffer length covers 14 + 2 bytes; the second part's memory is longer.
    const std::uint8_t header[14] = {};
    const std::uint8_t rest[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(RunFilterTwoPart({{Stmt(kLd | kH | kAbs, 14), kRetA}}, header, 14, rest, 60, 16),
              0x0102u);
    EXPECT_EQ(RunFilterTwoPart({{Stmt(kLd | kH | kAbs, 15), kRetA}}, header, 14, rest, 60, 16), 0u);
}

// The table the capture library checks compiled programs against is the
// interpreter's: over all 65,536 codes, an instruction goes on to the next
// one exactly when its code is in the table. (X is 1 so that DIV X and the
// loads go on; JA skips to the second RET; RET ends the run either way.)
TEST(FilterMachine, TheOperationTableIsTheInstructionSet) {
    const std::vector<std::uint8_t> frame = Frame20();
    int inTable = 0;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto c = static_cast<std::uint16_t>(code);
        const std::vector<FilterInstruction> program = {Stmt(kLdx | kW | kImm, 1), Jump(c, 1, 0, 0),
                                                        Stmt(kRet | kK, 7), Stmt(kRet | kK, 7)};
        const std::uint32_t result = RunFilter(program, frame.data(), 60, 20);
        const bool goesOn = result == 7;
        const bool returns = c == (kRet | kK) || c == (kRet | kA);
        EXPECT_EQ(IsFilterOperation(c), goesOn || returns) << std::hex << code;
        inTable += IsFilterOperation(c) ? 1 : 0;
    }
    EXPECT_EQ(inTable, 45);
}

// The prepared form fuses a packet load with the jump behind it, a load with
// AND K and JEQ K behind it, and an MSH with the indexed load and jump behind
// it. Every such pair and triple, at
// offsets inside and just past the buffer and with constants around the
// loaded value, must decide as the interpreter does, at every split of the
// two-part view; so must a jump that lands on the fused jump directly.
TEST(PreparedFilter, FusedLoadsAndJumpsAgreeWithTheInterpreter) {
    const std::vector<std::uint8_t> frame = Frame20();
    const auto length = static_cast<std::uint32_t>(frame.size());
    auto agree = [&](const std::vector<FilterInstruction>& program) {
        const std::optional<PreparedFilter> prepared = PreparedFilter::Prepare(program);
        ASSERT_TRUE(prepared.has_value());
        const std::uint32_t expected = RunFilter(program, frame.data(), 60, length);
        ASSERT_EQ(prepared->Run(frame.data(), 60, length), expected);
        for (std::uint32_t h = 0; h <= length; ++h) {
            const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + h);
            const std::vector<std::uint8_t> rest(frame.begin() + h, frame.end());
            ASSERT_EQ(prepared->RunTwoPart(header.data(), h, rest.data(), 60, length), expected)
                << "header length " << h;
        }
    };
    // The constants a jump compares with: around the value the load gives.
    auto constants = [&](const std::vector<FilterInstruction>& load) {
        std::vector<FilterInstruction> probe = load;
        probe.push_back(kRetA);
        const std::uint32_t v = RunFilter(probe, frame.data(), 60, length);
        return std::vector<std::uint32_t>{v, v - 1, v + 1, 0, 0x80000000};
    };

    const std::uint16_t loads[] = {kLd | kW | kAbs, kLd | kH | kAbs, kLd | kB | kAbs,
                                   kLd | kW | kInd, kLd | kH | kInd, kLd | kB | kInd};
    const std::uint16_t jumps[] = {kJmp | kJeq | kK, kJmp | kJset | kK, kJmp | kJgt | kK,
                                   kJmp | kJge | kK};
    const std::uint32_t offsets[] = {0, 1, 13, 15, 16, 17, 18, 19, 20, 0xFFFFFFFC, 0xFFFFFFFF};
    for (const std::uint16_t load : loads) {
        for (const std::uint32_t k : offsets) {
            for (const std::uint32_t xv : {0u, 2u, 0xFFFFFFFFu}) {
                const std::vector<FilterInstruction> loading = {Stmt(kLdx | kW | kImm, xv),
                                                                Stmt(load, k)};
                for (const std::uint16_t jump : jumps) {
                    for (const std::uint32_t c : constants(loading)) {
                        SCOPED_TRACE(::testing::Message()
                                     << "load " << load << " k " << k << " x " << xv << " jump "
                                     << jump << " constant " << c);
                        agree({loading[0], loading[1], Jump(jump, c, 0, 1), kRetA,
                               Stmt(kRet | kK, 1)});
                        // Jumping over the load onto the jump itself.
                        agree({loading[0], Stmt(kLd | kImm, c), Stmt(kJmp | kJa, 1), loading[1],
                               Jump(jump, c, 0, 1), Stmt(kRet | kK, 7), kRetA});
                    }
                }
            }
        }
    }

    // A load with AND K and JEQ K behind it, and jumps onto the AND and the JEQ.
    for (const std::uint16_t load : loads) {
        for (const std::uint32_t k : offsets) {
            for (const std::uint32_t mask : {0xFF000000u, 0x0Fu, 0xFFFFFFFFu, 0u}) {
                const std::vector<FilterInstruction> loading = {
                    Stmt(kLdx | kW | kImm, 2), Stmt(load, k), Stmt(kAlu | kAnd | kK, mask)};
                for (const std::uint32_t c : constants(loading)) {
                    SCOPED_TRACE(::testing::Message() << "load " << load << " k " << k << " mask "
                                                      << mask << " constant " << c);
                    const FilterInstruction jeq = Jump(kJmp | kJeq | kK, c, 0, 1);
                    agree({loading[0], loading[1], loading[2], jeq, kRetA, Stmt(kRet | kK, 1)});
                    agree({loading[0], Stmt(kLd | kImm, c | 0x100), Stmt(kJmp | kJa, 1), loading[1],
                           loading[2], jeq, kRetA, Stmt(kRet | kK, 1)});
                    agree({loading[0], Stmt(kLd | kImm, c), Stmt(kJmp | kJa, 2), loading[1],
                           loading[2], jeq, kRetA, Stmt(kRet | kK, 1)});
                }
            }
        }
    }

    const std::uint16_t indexed[] = {kLd | kW | kInd, kLd | kH | kInd, kLd | kB | kInd};
    for (const std::uint16_t load : indexed) {
        for (const std::uint32_t mshOffset : {0u, 5u, 14u, 19u, 20u, 0xFFFFFFFFu}) {
            for (const std::uint32_t k : {0u, 1u, 2u, 14u, 0xFFFFFFFFu}) {
                const std::vector<FilterInstruction> loading = {Stmt(kLdx | kB | kMsh, mshOffset),
                                                                Stmt(load, k)};
                for (const std::uint16_t jump : jumps) {
                    for (const std::uint32_t c : constants(loading)) {
                        SCOPED_TRACE(::testing::Message()
                                     << "msh " << mshOffset << " load " << load << " k " << k
                                     << " jump " << jump << " constant " << c);
                        agree({loading[0], loading[1], Jump(jump, c, 0, 1), kRetA,
                               Stmt(kMisc | kTxa), kRetA});
                        // Jumping onto the indexed load behind the MSH.
                        agree({Stmt(kLdx | kW | kImm, 3), Stmt(kJmp | kJa, 1), loading[0],
                               loading[1], Jump(jump, c, 0, 1), kRetA, Stmt(kMisc | kTxa), kRetA});
                    }
                }
            }
        }
    }
}

struct ValidateCase {
    std::string name;
    std::vector<FilterInstruction> program;
    bool valid;
};

std::vector<ValidateCase> ValidateCases() {
    return {
        {"empty_program", {}, false},
        {"single_ret_k", {Stmt(kRet | kK, 0)}, true},
        {"single_ret_a", {kRetA}, true},
        {"last_instruction_not_ret", {Stmt(kRet | kK, 0), Stmt(kLd | kImm, 1)}, false},
        {"last_instruction_a_jump", {Stmt(kRet | kK, 0), Stmt(kJmp | kJa, 0)}, false},
        {"ja_to_last", {Stmt(kJmp | kJa, 1), Stmt(kRet | kK, 0), Stmt(kRet | kK, 1)}, true},
        {"ja_to_exactly_n", {Stmt(kJmp | kJa, 2), Stmt(kRet | kK, 0), Stmt(kRet | kK, 1)}, false},
        {"ja_huge_k_does_not_wrap", {Stmt(kJmp | kJa, 0xFFFFFFFF), Stmt(kRet | kK, 0)}, false},
        {"jeq_both_inside", {Jump(kJmp | kJeq | kK, 0, 1, 0), Stmt(kRet | kK, 0), kRetA}, true},
        {"jeq_jt_to_exactly_n",
         {Jump(kJmp | kJeq | kK, 0, 2, 0), Stmt(kRet | kK, 0), kRetA},
         false},
        {"jgt_jf_to_exactly_n",
         {Jump(kJmp | kJgt | kX, 0, 0, 2), Stmt(kRet | kK, 0), kRetA},
         false},
        {"jset_jf_255", {Jump(kJmp | kJset | kK, 0, 0, 255), kRetA}, false},
        {"st_k_15", {Stmt(kSt, 15), kRetA}, true},
        {"st_k_16", {Stmt(kSt, 16), kRetA}, false},
        {"stx_k_16", {Stmt(kStx, 16), kRetA}, false},
        {"ld_mem_k_16", {Stmt(kLd | kMem, 16), kRetA}, false},
        {"ldx_mem_k_16", {Stmt(kLdx | kW | kMem, 16), kRetA}, false},
        {"ldx_mem_k_15", {Stmt(kLdx | kW | kMem, 15), kRetA}, true},
        {"div_k_0", {Stmt(kAlu | kDiv | kK, 0), kRetA}, false},
        {"div_k_1", {Stmt(kAlu | kDiv | kK, 1), kRetA}, true},
        {"div_x_is_checked_at_run_time", {Stmt(kAlu | kDiv | kX), kRetA}, true},
        {"unknown_codes_are_left_to_run_time", {Stmt(0xFF), Stmt(0x0D, 99), kRetA}, true},
        {"packet_offsets_are_left_to_run_time", {Stmt(kLd | kW | kAbs, 0xFFFFFFFF), kRetA}, true},
        {"unknown_ret_class_code_ends_a_program", {Stmt(0x0E)}, true},
    };
}

class FilterValidate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(FilterValidate, AcceptsOrRefuses) {
    EXPECT_EQ(ValidateFilterProgram(GetParam().program), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Rules, FilterValidate, ::testing::ValuesIn(ValidateCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FilterProgram, WireFormIsLittleEndianCodeJtJfK) {
    const std::vector<FilterInstruction> program = {Jump(0x0115, 0x11223344, 7, 9)};
    const std::vector<std::uint8_t> bytes = EncodeFilterProgram(program);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x15, 0x01, 7, 9, 0x44, 0x33, 0x22, 0x11}));

    std::vector<std::uint8_t> withTrailer = bytes;
    withTrailer.insert(withTrailer.end(), {1, 2, 3});
    const std::vector<FilterInstruction> decoded = DecodeFilterProgram(withTrailer);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].code, 0x0115);
    EXPECT_EQ(decoded[0].jt, 7);
    EXPECT_EQ(decoded[0].jf, 9);
    EXPECT_EQ(decoded[0].k, 0x11223344u);
}

} // namespace
} // namespace quillet::driver
