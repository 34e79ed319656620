#include "app/decode/detail_lines.h"

#include <cstdio>

namespace quillet {

void DetailLines::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void DetailLines::AppendFormatV(const char* format, va_list args) {
    std::string& line = NextLine();
    char small[256];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        line.clear();
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(n));
    } else {
        line.resize(static_cast<std::size_t>(n));
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    }
    va_end(again);
}

} // namespace quillet
