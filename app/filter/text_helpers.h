#pragma once

// Character and comparison helpers shared by the filter builders. The languages of both
// builders are ASCII: letters, digits and punctuation outside ASCII are never part of a
// name, a number or an operator.

#include <cstdint>
#include <string_view>

namespace quillet::filter::detail {

constexpr bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

constexpr bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

constexpr char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
}

// True when `text` begins with `prefix`, letter case significant.
constexpr bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// True when `text` begins with `prefix`, ASCII letters compared without regard to case.
constexpr bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) {
            return false;
        }
    }
    return true;
}

constexpr bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// True when `digits` (decimal digits only) has a value of at most `limit`, however many
// digits it has: leading zeros count for nothing and no arithmetic can wrap.
constexpr bool DigitsValueAtMost(std::u16string_view digits, std::uint32_t limit) {
    std::uint64_t value = 0;
    for (char16_t c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
        if (value > limit) {
            return false;
        }
    }
    return true;
}

} // namespace quillet::filter::detail
