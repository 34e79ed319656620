#include "app/decode/hex_dump.h"

#include <algorithm>
#include <string_view>

namespace quillet {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr std::size_t kBytesPerLine = 8;
constexpr std::size_t kOffsetDigitsMax = 2 * sizeof(std::size_t);

// The offset in upper-case hexadecimal, at least four digits, then ":".
char* PutOffset(char* out, std::size_t offset) {
    std::size_t digits = 4;
    while (digits < kOffsetDigitsMax && (offset >> (4 * digits)) != 0)
        ++digits;
    for (std::size_t i = digits; i > 0; --i)
        *out++ = kUpperHex[(offset >> (4 * (i - 1))) & 0x0f];
    *out++ = ':';
    return out;
}

char UpperPrintable(std::uint8_t b) {
    if (b < 0x20 || b > 0x7e)
        return '.';
    if (b >= 'a' && b <= 'z')
        return static_cast<char>(b - 'a' + 'A');
    return static_cast<char>(b);
}

} // namespace

void HexDump(DetailLines& lines, ByteView frame) {
    lines.Append(std::string_view(" "));
    const std::uint8_t* bytes = frame.data();
    for (std::size_t offset = 0; offset < frame.size(); offset += kBytesPerLine) {
        std::size_t count = std::min(kBytesPerLine, frame.size() - offset);
        // "%04lx:" of the offset (at least four digits), then "XX " per
        // byte, filler, characters; all of it in upper case.
        char line[kOffsetDigitsMax + 1 + 4 * kBytesPerLine];
        char* p = PutOffset(line, offset);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t b = bytes[offset + i];
            *p++ = kUpperHex[b >> 4];
            *p++ = kUpperHex[b & 0x0f];
            *p++ = ' ';
        }
        for (std::size_t i = count; i < kBytesPerLine; ++i) {
            *p++ = ' ';
            *p++ = ' ';
            *p++ = ' ';
        }
        for (std::size_t i = 0; i < count; ++i)
            *p++ = UpperPrintable(bytes[offset + i]);
        lines.Append(std::string_view(line, static_cast<std::size_t>(p - line)));
    }
}

} // namespace quillet
