#include "cli/packet_dump_text.h"

#include <algorithm>

namespace quillet::cli {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

bool Prints(std::uint8_t b) {
    return b >= 0x20 && b < 0x7f;
}

void AppendHexLine(std::string& out, std::size_t offset, std::span<const std::uint8_t> line,
                   bool withText) {
    out += "\t0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHexDigits[(offset >> shift) & 0xf]);
    out += ": ";
    std::size_t written = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i % 2 == 0) {
            out.push_back(' ');
            ++written;
        }
        out.push_back(kHexDigits[line[i] >> 4]);
        out.push_back(kHexDigits[line[i] & 0xf]);
        written += 2;
    }
    if (withText) {
        // The text column starts at the same place on every line.
        constexpr std::size_t kHexWidth = kBytesPerLine / 2 * 5;
        out.append(kHexWidth - written + 2, ' ');
        // Blanks too show as dots here, so the column's width stays visible.
        for (std::uint8_t b : line)
            out.push_back(Prints(b) && b != ' ' ? static_cast<char>(b) : '.');
    }
    out.push_back('\n');
}

} // namespace

void AppendPacketDump(std::string& out, std::span<const std::uint8_t> bytes, DumpForm form) {
    if (form == DumpForm::Text) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint8_t b = bytes[i];
            if (b == '\n' || b == '\t')
                out.push_back(static_cast<char>(b));
            else if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue; // a CR LF line end shows as one line end
            else
                out.push_back(Prints(b) ? static_cast<char>(b) : '.');
        }
        out.push_back('\n');
        return;
    }
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
        const std::size_t n = std::min(kBytesPerLine, bytes.size() - offset);
        AppendHexLine(out, offset, bytes.subspan(offset, n), form == DumpForm::HexAndText);
    }
}

std::size_t LinkHeaderLength(std::span<const std::uint8_t> frame) {
    constexpr std::size_t kEthernet = 14;
    constexpr std::size_t kTag = 4;
    std::size_t length = kEthernet;
    // 802.1Q and 802.1ad tags sit where the type would be.
    while (length + kTag <= frame.size()) {
        const unsigned type = (unsigned{frame[length - 2]} << 8) | frame[length - 1];
        if (type != 0x8100 && type != 0x88a8)
            break;
        length += kTag;
    }
    return std::min(length, frame.size());
}

} // namespace quillet::cli
