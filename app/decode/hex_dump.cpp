#include "app/decode/hex_dump.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quillet {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr std::size_t kBytesPerLine = 8;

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
        // "%04lx:" of the offset, then "XX " per byte, filler, characters;
        // all of it in upper case.
        char buf[32 + 4 * kBytesPerLine];
        int n = std::snprintf(buf, 24, "%04lX:", static_cast<unsigned long>(offset));
        std::string line(buf, static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t b = bytes[offset + i];
            line += kUpperHex[b >> 4];
            line += kUpperHex[b & 0x0f];
            line += ' ';
        }
        line.append((kBytesPerLine - count) * 3, ' ');
        for (std::size_t i = 0; i < count; ++i)
            line += UpperPrintable(bytes[offset + i]);
        lines.Append(std::move(line));
    }
}

} // namespace quillet
