#include "driver/filter/filter_program.h"

namespace quillet::driver {

std::vector<FilterInstruction> DecodeFilterProgram(std::span<const std::uint8_t> bytes) {
    std::vector<FilterInstruction> program(bytes.size() / kFilterInstructionSize);
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = LoadFilterInstruction(bytes.data() + i * kFilterInstructionSize);
    return program;
}

std::vector<std::uint8_t> EncodeFilterProgram(std::span<const FilterInstruction> program) {
    std::vector<std::uint8_t> bytes(program.size() * kFilterInstructionSize);
    for (std::size_t i = 0; i < program.size(); ++i)
        StoreFilterInstruction(bytes.data() + i * kFilterInstructionSize, program[i]);
    return bytes;
}

} // namespace quillet::driver
