#pragma once

// The packet filter machine: runs a FilterProgram over one frame and returns
// the snapshot length (0 rejects the frame; any other value is the number of
// leading bytes to keep). Pure computation: no allocation, no platform calls,
// and no load ever touches a byte outside the given buffers.

#include "driver/filter/filter_program.h"

#include <cstdint>
#include <span>

namespace quillet::driver {

// Runs `program` over `bufferLength` contiguous bytes at `packet`. LEN loads
// return `wireLength`. An empty program means none is installed: the result is
// kWholeFrame without running anything.
std::uint32_t RunFilter(std::span<const FilterInstruction> program, const std::uint8_t* packet,
                        std::uint32_t wireLength, std::uint32_t bufferLength);

// The same over a frame in two parts: `headerLength` bytes at `header`, then
// the rest at `rest`, `bufferLength` bytes in all. Byte i is header[i] for
// i < headerLength and rest[i - headerLength] otherwise, so a load may straddle
// the parts. Gives the same result as RunFilter over the same bytes.
std::uint32_t RunFilterTwoPart(std::span<const FilterInstruction> program,
                               const std::uint8_t* header, std::uint32_t headerLength,
                               const std::uint8_t* rest, std::uint32_t wireLength,
                               std::uint32_t bufferLength);

// Checks a program before it is installed: at least one instruction, every
// jump lands inside the program, scratch memory indexes are 0 to 15, no
// division by a constant 0, and the last instruction returns. Codes outside
// the instruction set and packet offsets are not checked: they reject at run
// time.
bool ValidateFilterProgram(std::span<const FilterInstruction> program);

// True for the codes of the machine's instruction set; a run ends with result
// 0 at any other code. The capture library refuses a compiled program that
// uses one, since the driver would install it and then reject every frame.
bool IsFilterOperation(std::uint16_t code);

} // namespace quillet::driver
