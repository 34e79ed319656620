#pragma once

// A validated FilterProgram made ready for the receive path: codes mapped onto
// a dense set of operations, jump targets resolved to the operations they
// reach, the buffer length each absolute load needs and constant shift counts
// computed once, and operations fused with the instructions behind them where
// they form a known pattern (each pattern is described beside its operation
// in prepared_filter.cpp). The scratch words start at 0 only when some path
// may read one it has not stored. Running it gives exactly what RunFilter
// gives for the same program, without re-checking what validation proved
// (jumps inside the program, scratch indexes, no division by a constant 0).

#include "driver/filter/filter_program.h"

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

    // The operations point at each other, so a prepared program moves but is
    // never copied.
    PreparedFilter(PreparedFilter&&) noexcept = default;
    PreparedFilter& operator=(PreparedFilter&&) noexcept = default;
    PreparedFilter(const PreparedFilter&) = delete;
    PreparedFilter& operator=(const PreparedFilter&) = delete;

    std::uint32_t Run(const std::uint8_t* packet, std::uint32_t wireLength,
                      std::uint32_t bufferLength) const;
    std::uint32_t RunTwoPart(const std::uint8_t* header, std::uint32_t headerLength,
                             const std::uint8_t* rest, std::uint32_t wireLength,
                             std::uint32_t bufferLength) const;

    [[nodiscard]] std::size_t size() const { return code_.size(); }

    struct Operation {
        // The operation's code in the one-buffer run (threaded by address).
        const void* handler = nullptr;
        const Operation* jt = nullptr; // a jump's next operation if the condition holds
        const Operation* jf = nullptr; // ... and if it does not
        std::uint32_t k = 0;
        // Fused operations: k2 is the constant of the trailing jump or the
        // word of the trailing ST, the indexed load's k behind an MSH, or
        // the constant a multiply-add adds (k being the factor); k3 the mask
        // of a shift-and-mask, or the jump's constant behind an MSH and
        // indexed load. A fused operation that does not jump goes on at jt.
        std::uint32_t k2 = 0;
        std::uint32_t k3 = 0;
        std::uint32_t end = 0; // absolute and MSH loads: the buffer length they need
        std::uint8_t op = 0;
        // A folded shift-and-mask: A becomes ((A >> shiftRight) << shiftLeft) & k3.
        std::uint8_t shiftRight = 0;
        std::uint8_t shiftLeft = 0;
    };

private:
    PreparedFilter() = default;
    template <typename Packet>
    std::uint32_t Execute(Packet packet, std::uint32_t wireLength) const;

    // The operations live on the heap, so moving the vector keeps the jump
    // targets valid.
    std::vector<Operation> code_;
    // Some path may read a scratch word before storing to it.
    bool readsScratch_ = false;
    // Set by an Execute over no operations: that instance's label table.
    mutable const void* const* labels_ = nullptr;

    template <typename Packet>
    static const void* const* LabelsOf();
};

} // namespace quillet::driver
