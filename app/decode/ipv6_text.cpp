#include "app/decode/ipv6_text.h"

#include "base/bytes.h"

namespace quillet {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

std::size_t PutGroup(std::uint16_t group, char* out) {
    std::size_t n = 0;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned nibble = (group >> shift) & 0xfu;
        if (nibble == 0 && !started && shift != 0)
            continue;
        started = true;
        out[n++] = kDigits[nibble];
    }
    return n;
}

std::size_t PutDecimal(std::uint8_t value, char* out) {
    std::size_t n = 0;
    if (value >= 100)
        out[n++] = static_cast<char>('0' + value / 100);
    if (value >= 10)
        out[n++] = static_cast<char>('0' + value / 10 % 10);
    out[n++] = static_cast<char>('0' + value % 10);
    return n;
}

bool IsIPv4Mapped(const std::uint8_t* a) {
    for (int i = 0; i < 10; ++i) {
        if (a[i] != 0)
            return false;
    }
    return a[10] == 0xff && a[11] == 0xff;
}

} // namespace

std::size_t FormatIPv6(const std::uint8_t* address, char* out) {
    if (IsIPv4Mapped(address)) {
        // "::ffff:" and four decimal bytes: at most 7 + 15 characters.
        std::size_t n = 0;
        for (char c : std::string_view("::ffff:"))
            out[n++] = c;
        for (int i = 12; i < 16; ++i) {
            if (i != 12)
                out[n++] = '.';
            n += PutDecimal(address[i], out + n);
        }
        return n;
    }
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = LoadBe16(address + 2 * i);

    // The longest run of zero groups, two at least; the first wins a tie.
    int bestStart = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }

    std::size_t n = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out[n++] = ':';
            out[n++] = ':';
            i += bestLength - 1;
            continue;
        }
        if (n != 0 && out[n - 1] != ':')
            out[n++] = ':';
        n += PutGroup(groups[i], out + n);
    }
    return n;
}

} // namespace quillet
