// Validate, then run a random program over a random frame in every form the
// driver has: the checking interpreter over one buffer and over two parts,
// and the receive path's prepared form over both. All must agree, and no load
// may leave the frame (the parts live in separate, exactly sized
// allocations). Programs the validator refuses are still run by the checking
// interpreter, which must end safely.
//
// Input: [h u8][n u8][wire-extra u16 LE][n * 8 program bytes][frame bytes]

#include "driver/filter/filter_machine.h"
#include "driver/filter/prepared_filter.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace quillet;
using namespace quillet::driver;

namespace {

// An exactly sized copy, so that the sanitizer sees any byte read past it.
std::unique_ptr<std::uint8_t[]> Copy(const std::uint8_t* data, std::size_t size) {
    auto copy = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = data[i];
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::size_t h = data[0];
    const std::size_t n = data[1];
    const std::uint32_t wireExtra = LoadLe16(data + 2);
    data += 4;
    size -= 4;
    const std::size_t programBytes = std::min(size, n * kFilterInstructionSize);
    const std::vector<FilterInstruction> program = DecodeFilterProgram({data, programBytes});
    data += programBytes;
    size -= programBytes;

    const auto length = static_cast<std::uint32_t>(size);
    const std::uint32_t wire = length + wireExtra;
    const auto frame = Copy(data, size);
    const std::size_t headerLength = std::min<std::size_t>(h, size);
    const auto header = Copy(data, headerLength);
    const auto rest = Copy(data + headerLength, size - headerLength);

    const std::uint32_t one = RunFilter(program, frame.get(), wire, length);
    const std::uint32_t two = RunFilterTwoPart(
        program, header.get(), static_cast<std::uint32_t>(headerLength), rest.get(), wire, length);
    if (one != two)
        std::abort();

    const bool valid = ValidateFilterProgram(program);
    const std::optional<PreparedFilter> prepared = PreparedFilter::Prepare(program);
    if (prepared.has_value() != valid)
        std::abort();
    if (!prepared)
        return 0;
    if (prepared->Run(frame.get(), wire, length) != one)
        std::abort();
    if (prepared->RunTwoPart(header.get(), static_cast<std::uint32_t>(headerLength), rest.get(),
                             wire, length) != one)
        std::abort();
    return 0;
}
