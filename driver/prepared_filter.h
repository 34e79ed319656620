#pragma once

// A validated FilterProgram made ready for the receive path: codes mapped onto
// a dense set of operations, jump targets resolved to instruction indexes and
// constant shift counts reduced once. Running it gives exactly what RunFilter
// gives for the same program, without re-checking what validation proved
// (jumps inside the program, scratch indexes, no division by a constant 0).

#include "driver/filter_program.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillet::driver {

class PreparedFilter {
public:
    // Nothing when the program is not valid (ValidateFilterProgram). Throws
    // std::bad_alloc like any vector.
    static std::optional<PreparedFilter> Prepare(std::span<const FilterInstruction> program);

    std::uint32_t Run(const std::uint8_t* packet, std::uint32_t wireLength,
                      std::uint32_t bufferLength) const;
    std::uint32_t RunTwoPart(const std::uint8_t* header, std::uint32_t headerLength,
                             const std::uint8_t* rest, std::uint32_t wireLength,
                             std::uint32_t bufferLength) const;

    [[nodiscard]] std::size_t size() const { return code_.size(); }

    struct Operation {
        std::uint8_t op = 0;
        std::uint32_t k = 0;
        std::uint32_t jt = 0; // absolute index of the next instruction if true
        std::uint32_t jf = 0; // absolute index of the next instruction if false
        std::uint32_t k2 = 0; // a fused jump's constant
    };

private:
    PreparedFilter() = default;
    template <typename Packet>
    std::uint32_t Execute(Packet packet, std::uint32_t wireLength) const;

    std::vector<Operation> code_;
    bool readsScratch_ = false;
};

} // namespace quillet::driver
