#pragma once

// A range of characters to highlight in the expression box, end exclusive.

#include <cstdint>

namespace quillet::filter {

struct SelectionRange {
    std::int32_t start = 0;
    std::int32_t end = 0;

    friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
};

} // namespace quillet::filter
