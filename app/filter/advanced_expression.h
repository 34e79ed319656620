#pragma once

// CompileAdvancedExpression: the fixed sequence of checks that the filter dialog runs when
// the user confirms an expression in "Advanced" mode.

#include "app/decode/decode_level.h"
#include "app/filter/filter_selection.h"
#include "app/filter/filter_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::filter {

struct AdvancedOutcome {
    // The FilterText on success.
    std::optional<FilterText> text;
    // On failure: "Please enter filter condition" or "Syntax Error.".
    std::u16string message;
    // On a failure that validation pins to a token: the characters of the trimmed
    // expression to highlight (the token and the white space after it).
    std::optional<SelectionRange> selection;
    // On a failure that `selection` leaves unmarked but whose place the parser knows: the
    // character or operator run that tokenizing refused, the parenthesis without a
    // partner, or the last token of a term that ends too early. Positions as `selection`.
    std::optional<SelectionRange> errorAt;
    // The expression without leading and trailing white space; positions count its
    // characters. `leadingBlanks` white-space characters were cut from the front, so the
    // selection in the untrimmed box starts `leadingBlanks` characters later.
    std::u16string trimmed;
    std::int32_t leadingBlanks = 0;
    // What tokenizing gave: the token count (-1 when it failed, 0 when it did not run),
    // and whether it gave at least one token.
    std::int32_t tokenCount = 0;
    bool tokenized = false;

    [[nodiscard]] bool Ok() const { return text.has_value(); }
};

// Blank, tab, carriage return, line feed, vertical tab, form feed.
[[nodiscard]] bool IsFilterBlank(char16_t c);

// `text` without leading and trailing white space (as IsFilterBlank).
[[nodiscard]] std::u16string_view TrimFilterExpression(std::u16string_view text);

// Trims, checks, tokenizes, validates and translates the expression box's text. At the
// full decoding level ipaddr also takes IPv6 addresses.
[[nodiscard]] AdvancedOutcome CompileAdvancedExpression(std::u16string_view expression,
                                                        DecodeLevel level = DecodeLevel::Classic);

} // namespace quillet::filter
