#include "app/analysis/stream_text.h"

#include <algorithm>
#include <cstdio>

namespace quillet::analysis {
namespace {

bool Printable(std::uint8_t b) {
    return b >= 0x20 && b < 0x7F;
}

} // namespace

std::string GapText(std::uint64_t missing) {
    return "[" + std::to_string(missing) +
           (missing == 1 ? " byte missing]\n" : " bytes missing]\n");
}

std::string ChunkText(const StreamChunk& chunk) {
    if (chunk.Gap())
        return GapText(chunk.missing);
    std::string text;
    text.reserve(chunk.bytes.size());
    for (const std::uint8_t b : chunk.bytes) {
        if (b == '\r')
            continue; // "\r\n" reads as one line end
        text.push_back(Printable(b) || b == '\n' || b == '\t' ? static_cast<char>(b) : '.');
    }
    return text;
}

std::string ChunkHex(const StreamChunk& chunk, std::uint64_t& offset) {
    if (chunk.Gap()) {
        offset += chunk.missing;
        return GapText(chunk.missing);
    }
    std::string text;
    const std::size_t size = chunk.bytes.size();
    for (std::size_t line = 0; line < size; line += 16) {
        char field[24];
        std::snprintf(field, sizeof field, "%08llx ",
                      static_cast<unsigned long long>(offset + line));
        text += field;
        const std::size_t end = std::min(size, line + 16);
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i < end) {
                std::snprintf(field, sizeof field, " %02x", chunk.bytes[i]);
                text += field;
            } else {
                text += "   ";
            }
        }
        text += "  ";
        for (std::size_t i = line; i < end; ++i)
            text.push_back(Printable(chunk.bytes[i]) ? static_cast<char>(chunk.bytes[i]) : '.');
        text.push_back('\n');
    }
    offset += size;
    return text;
}

} // namespace quillet::analysis
