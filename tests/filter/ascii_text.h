#pragma once

// The filter languages are ASCII, so the tests write their tables as plain strings and
// widen them; results are narrowed back so that failures print readably.

#include <string>
#include <string_view>

namespace quillet::filter::test {

inline std::u16string W(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string N(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace quillet::filter::test
