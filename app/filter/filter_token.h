#pragma once

// One entry of the expression parser's token table.

#include <cstdint>
#include <string>

namespace quillet::filter {

enum class FilterTokenKind : std::int32_t {
    None = 0,
    Number = 1,
    Identifier = 2,
    Operator = 3,
    LPar = 4,
    RPar = 5,
    Association = 6,
};

struct FilterToken {
    FilterTokenKind kind = FilterTokenKind::None;
    // Index of the token's first character in the tokenized text.
    std::int32_t position = 0;
    // Number: the value. A run of digits whose value does not fit a 32-bit signed integer
    // keeps `number` at 0 and sets `tooLarge`; validation refuses the expression at it.
    std::int32_t number = 0;
    bool tooLarge = false;
    // Identifier, Operator, Association: the token's own text (parentheses included for an
    // identifier with an argument list). Empty for the other kinds.
    std::u16string text;
};

} // namespace quillet::filter
