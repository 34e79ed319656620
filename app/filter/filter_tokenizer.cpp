// CFilterParser::Tokenize: the expression text into the token table.

#include "app/filter/advanced_expression.h"
#include "app/filter/filter_parser.h"
#include "app/filter/text_helpers.h"

#include <array>
#include <limits>

namespace quillet::filter {

using detail::IsAsciiLetter;
using detail::IsDecimalDigit;

namespace {

constexpr bool IsOperatorChar(char16_t c) {
    return c == u'=' || c == u'!' || c == u'<' || c == u'>' || c == u'+' || c == u'-' || c == u'*';
}

constexpr bool IsAssociationChar(char16_t c) {
    return c == u'|' || c == u'&';
}

constexpr bool IsKnownOperator(std::u16string_view run) {
    constexpr std::array<std::u16string_view, 9> kOperators = {u"==", u"!=", u"<=", u">=", u"<>",
                                                               u"+",  u"-",  u"*",  u"!"};
    for (std::u16string_view op : kOperators) {
        if (run == op) {
            return true;
        }
    }
    return false;
}

template <typename Pred>
std::size_t RunEnd(std::u16string_view text, std::size_t i, Pred pred) {
    while (i < text.size() && pred(text[i])) {
        ++i;
    }
    return i;
}

SelectionRange Refused(std::size_t start, std::size_t end) {
    return SelectionRange{static_cast<std::int32_t>(start), static_cast<std::int32_t>(end)};
}

} // namespace

std::int32_t CFilterParser::Tokenize(std::u16string_view text) {
    count_ = 0;
    textLength_ = 0;
    refused_.reset();
    // Positions are 32-bit; a longer text could not be addressed by them.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return -1;
    }
    if (!table_) {
        table_ = std::make_unique<Table>();
    }
    Table& table = *table_;
    std::int32_t n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (IsFilterBlank(c)) {
            ++i;
            continue;
        }
        FilterToken token;
        token.position = static_cast<std::int32_t>(i);
        std::size_t end = i + 1;
        if (IsDecimalDigit(c)) {
            end = RunEnd(text, i, IsDecimalDigit);
            std::int64_t value = 0;
            for (std::size_t k = i; k < end && !token.tooLarge; ++k) {
                value = value * 10 + (text[k] - u'0');
                token.tooLarge = value > std::numeric_limits<std::int32_t>::max();
            }
            token.kind = FilterTokenKind::Number;
            token.number = token.tooLarge ? 0 : static_cast<std::int32_t>(value);
        } else if (IsAsciiLetter(c)) {
            end = RunEnd(text, i, [](char16_t d) { return IsAsciiLetter(d) || IsDecimalDigit(d); });
            if (end < text.size() && text[end] == u'(') {
                // The argument list: anything up to and including the next ")", or the
                // rest of the text when it is never closed.
                const std::size_t close = text.find(u')', end + 1);
                end = close == std::u16string_view::npos ? text.size() : close + 1;
            }
            token.kind = FilterTokenKind::Identifier;
            token.text = text.substr(i, end - i);
        } else if (c == u'(') {
            token.kind = FilterTokenKind::LPar;
        } else if (c == u')') {
            token.kind = FilterTokenKind::RPar;
        } else if (IsOperatorChar(c)) {
            end = RunEnd(text, i, IsOperatorChar);
            token.text = text.substr(i, end - i);
            if (!IsKnownOperator(token.text)) {
                refused_ = Refused(i, end);
                return -1;
            }
            token.kind = FilterTokenKind::Operator;
        } else if (IsAssociationChar(c)) {
            end = RunEnd(text, i, IsAssociationChar);
            token.text = text.substr(i, end - i);
            if (token.text != u"||" && token.text != u"&&") {
                refused_ = Refused(i, end);
                return -1;
            }
            token.kind = FilterTokenKind::Association;
        } else {
            refused_ = Refused(i, i + 1);
            return -1;
        }
        // The table is full: the text is refused rather than cut or overrun.
        if (n == kMaxTokens) {
            return -1;
        }
        table[n++] = std::move(token);
        i = end;
    }
    count_ = n;
    textLength_ = static_cast<std::int32_t>(text.size());
    return n;
}

} // namespace quillet::filter
