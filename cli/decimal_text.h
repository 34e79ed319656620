#pragma once

// Decimal digits appended to a text without a formatting call: rows and
// records write several numbers for every packet.

#include <cstdint>
#include <string>

namespace quillet::cli {

inline void AppendDecimal(std::string& out, std::uint64_t n) {
    // Written from the end of a small buffer, then appended at once.
    char digits[20];
    char* start = digits + sizeof digits;
    do {
        *--start = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    out.append(start, static_cast<std::size_t>(digits + sizeof digits - start));
}

} // namespace quillet::cli
