#pragma once

// CFilterParser: the tokenizer, validator and translator of the filter expression language
// of the filter dialog's "Advanced" mode, e.g. `tcpport(src) == 80 || ipproto() == ICMP`.
//
// The language has no precedence of its own: an expression is a flat sequence of terms
// joined by "||" and "&&", each term a predicate around one function call. Parentheses are
// carried over into the FilterText, whose grammar then decides grouping.
//
// The token count returned by Tokenize is passed back by the caller to every later
// operation as the bound of the table; a bound larger than what Tokenize produced is cut
// down to it, so no operation reads past the tokens that exist.

#include "app/decode/decode_level.h"
#include "app/filter/filter_selection.h"
#include "app/filter/filter_text.h"
#include "app/filter/filter_token.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::filter {

class CFilterParser {
public:
    // The token table's size. A text of more tokens fails to tokenize.
    static constexpr std::int32_t kMaxTokens = 300;

    CFilterParser();
    virtual ~CFilterParser();
    CFilterParser(const CFilterParser&) = delete;
    CFilterParser& operator=(const CFilterParser&) = delete;

    // The decoding level the expression is for: at the full level an ipaddr term also
    // takes a quoted IPv6 address ("ip6 host ..."). Classic unless set.
    void SetLevel(DecodeLevel level) { level_ = level; }

    // Fills the token table from `text`. Returns the number of tokens, or -1 when the text
    // holds a character or an operator run that is not part of the language, or more than
    // kMaxTokens tokens. Any earlier content of the table is replaced.
    [[nodiscard]] std::int32_t Tokenize(std::u16string_view text);

    // True when `text` holds as many "(" as ")" characters, wherever they stand.
    [[nodiscard]] static bool CheckParentheses(std::u16string_view text);

    // The position of a parenthesis of `text` without a partner: the first ")" that closes
    // nothing, else the last "(" left open. Nothing when they pair up.
    [[nodiscard]] static std::optional<std::int32_t> UnpairedParenthesis(std::u16string_view text);

    // After a Tokenize that failed on text outside the language: the refused character or
    // operator run. Nothing after a successful Tokenize, or when the text was refused as
    // a whole (too long, too many tokens).
    [[nodiscard]] const std::optional<SelectionRange>& RefusedRange() const { return refused_; }

    // True when the first `count` tokens hold as many LPar as RPar tokens.
    [[nodiscard]] bool CheckTokenParentheses(std::int32_t count) const;

    // Checks the terms of tokens first..count-1. Returns -1 when the expression is valid,
    // else the index of the offending token, which equals `count` when no token is named.
    [[nodiscard]] std::int32_t ValidateTerms(std::int32_t first, std::int32_t count) const;

    // Builds the FilterText piece of the term of tokens first..last (an empty range when
    // last < first) into `out`, which is cleared first. Returns 0, or -1 on failure.
    [[nodiscard]] std::int32_t TranslateTerm(std::int32_t first, std::int32_t last,
                                             std::u16string& out) const;

    // Translates the first `count` tokens term by term into `out` (cleared first).
    [[nodiscard]] bool TranslateExpression(std::int32_t count, FilterText& out) const;

    // The characters to select for the token at `index`: from its position to the next
    // token's position, or to the end of the tokenized text for the last token. Nothing
    // when `index` names no token.
    [[nodiscard]] std::optional<SelectionRange> TokenRange(std::int32_t index) const;

    // The token at `index`, or null when there is none.
    [[nodiscard]] const FilterToken* Token(std::int32_t index) const;

    // The number of tokens of the last Tokenize (0 before, and after a failed one).
    [[nodiscard]] std::int32_t TokenCount() const { return count_; }

private:
    using Table = std::array<FilterToken, kMaxTokens>;

    [[nodiscard]] std::int32_t Bound(std::int32_t count) const;
    [[nodiscard]] bool Is(std::int32_t index, std::int32_t bound, FilterTokenKind kind) const;
    // The function check of the term that opens at `i`: the error index, or where the walk
    // goes on in `next`.
    [[nodiscard]] std::optional<std::int32_t> CheckFunction(std::int32_t i, std::int32_t bound,
                                                            std::int32_t& next) const;
    [[nodiscard]] std::optional<std::int32_t> CheckIpaddr(std::int32_t i, std::int32_t bound,
                                                          std::int32_t& next) const;

    // An ipaddr term's quoted address: IPv4, or at the full level IPv6 too.
    [[nodiscard]] bool IsQuotedAddress(std::u16string_view piece) const;

    std::unique_ptr<Table> table_;
    DecodeLevel level_ = DecodeLevel::Classic;
    std::int32_t count_ = 0;
    std::int32_t textLength_ = 0;
    std::optional<SelectionRange> refused_;
};

// Cuts `text` at every `delimiter` and returns the pieces in order, empty pieces included;
// a text without the delimiter gives one piece, the text itself. No white space is removed.
[[nodiscard]] std::vector<std::u16string> SplitList(std::u16string_view text, char16_t delimiter);

// True when `piece` is a double-quoted IPv4 address: quotes first and last, no "..", and
// between the quotes at most four "."-separated groups (empty groups skipped) of one to
// three decimal digits with a value of at most 255.
[[nodiscard]] bool IsQuotedIPv4(std::u16string_view piece);

// The same for a double-quoted IPv6 address (IsValidIPv6 between the quotes).
[[nodiscard]] bool IsQuotedIPv6(std::u16string_view piece);

} // namespace quillet::filter
