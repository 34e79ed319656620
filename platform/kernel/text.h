#pragma once

// Conversions between the core's 16-bit texts and UTF-8 (file names, libraries,
// the terminal). Unpaired surrogates and invalid bytes become U+FFFD.

#include <string>
#include <string_view>

namespace quillet {

[[nodiscard]] std::string ToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string FromUtf8(std::string_view text);

} // namespace quillet
