#include "app/filter/filter_parser.h"

#include "app/filter/simple_filter_checks.h"

#include <algorithm>

namespace quillet::filter {

CFilterParser::CFilterParser() = default;

CFilterParser::~CFilterParser() = default;

bool CFilterParser::CheckParentheses(std::u16string_view text) {
    const auto opening = std::count(text.begin(), text.end(), u'(');
    const auto closing = std::count(text.begin(), text.end(), u')');
    return opening == closing;
}

std::optional<std::int32_t> CFilterParser::UnpairedParenthesis(std::u16string_view text) {
    std::vector<std::int32_t> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'(') {
            open.push_back(static_cast<std::int32_t>(i));
        } else if (text[i] == u')') {
            if (open.empty()) {
                return static_cast<std::int32_t>(i);
            }
            open.pop_back();
        }
    }
    if (open.empty()) {
        return std::nullopt;
    }
    return open.back();
}

std::int32_t CFilterParser::Bound(std::int32_t count) const {
    return std::clamp(count, std::int32_t{0}, count_);
}

bool CFilterParser::Is(std::int32_t index, std::int32_t bound, FilterTokenKind kind) const {
    return index >= 0 && index < bound && (*table_)[index].kind == kind;
}

const FilterToken* CFilterParser::Token(std::int32_t index) const {
    if (index < 0 || index >= count_) {
        return nullptr;
    }
    return &(*table_)[index];
}

bool CFilterParser::CheckTokenParentheses(std::int32_t count) const {
    const std::int32_t bound = Bound(count);
    std::int32_t balance = 0;
    for (std::int32_t i = 0; i < bound; ++i) {
        if ((*table_)[i].kind == FilterTokenKind::LPar) {
            ++balance;
        } else if ((*table_)[i].kind == FilterTokenKind::RPar) {
            --balance;
        }
    }
    return balance == 0;
}

std::optional<SelectionRange> CFilterParser::TokenRange(std::int32_t index) const {
    const FilterToken* token = Token(index);
    if (token == nullptr) {
        return std::nullopt;
    }
    const FilterToken* next = Token(index + 1);
    return SelectionRange{token->position, next != nullptr ? next->position : textLength_};
}

std::vector<std::u16string> SplitList(std::u16string_view text, char16_t delimiter) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::u16string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool IsQuotedIPv4(std::u16string_view piece) {
    // A lone quote character is not a pair of quotes around an empty address.
    if (piece.size() < 2 || piece.front() != u'"' || piece.back() != u'"') {
        return false;
    }
    // The quotes hold no dots, so ".." in the piece is ".." between them.
    return IsValidIPv4(piece.substr(1, piece.size() - 2));
}

bool IsQuotedIPv6(std::u16string_view piece) {
    if (piece.size() < 2 || piece.front() != u'"' || piece.back() != u'"') {
        return false;
    }
    return IsValidIPv6(piece.substr(1, piece.size() - 2));
}

bool CFilterParser::IsQuotedAddress(std::u16string_view piece) const {
    return IsQuotedIPv4(piece) || (level_ == DecodeLevel::Full && IsQuotedIPv6(piece));
}

} // namespace quillet::filter
