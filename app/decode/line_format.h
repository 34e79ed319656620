#pragma once

// printf-style formatting of one detail line.

#include <string>

namespace quillet::decode_detail {

[[gnu::format(printf, 1, 2)]] std::string FormatLine(const char* format, ...);

} // namespace quillet::decode_detail
