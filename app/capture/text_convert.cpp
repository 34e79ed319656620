#include "app/capture/text_convert.h"

#include <cstdint>

namespace quillet {

std::string ToAnsi(std::u16string_view text) {
    std::string out;
    AppendAnsi(out, text);
    return out;
}

void AppendAnsi(std::string& out, std::u16string_view text) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (char16_t c : text)
        *to++ = c <= 0xFF ? static_cast<char>(c) : '?';
}

std::u16string FromAnsi(std::string_view text) {
    std::u16string out;
    AssignFromAnsi(out, text);
    return out;
}

void AssignFromAnsi(std::u16string& out, std::string_view text) {
    out.resize(text.size());
    char16_t* to = out.data();
    for (char c : text)
        *to++ = static_cast<char16_t>(static_cast<unsigned char>(c));
}

std::u16string DecimalText(std::uint64_t value) {
    std::u16string out;
    AssignDecimalText(out, value);
    return out;
}

void AssignDecimalText(std::u16string& out, std::uint64_t value) {
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.resize(static_cast<std::size_t>(n));
    char16_t* to = out.data();
    while (n > 0)
        *to++ = digits[--n];
}

} // namespace quillet
