#pragma once

// Conversions between the session's 16-bit texts and the 8-bit texts of the
// capture library (filter text, filter messages) and of file paths.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// 16-bit text to the 8-bit code page of the capture library (Latin-1): units
// above 0xFF become '?'.
std::string ToAnsi(std::u16string_view text);
// 8-bit text (Latin-1) to 16-bit text.
std::u16string FromAnsi(std::string_view text);
// The same conversions into strings the caller keeps, so that a text made
// again and again reuses their storage: `out` becomes / gets appended the
// converted text.
void AssignFromAnsi(std::u16string& out, std::string_view text);
void AppendAnsi(std::string& out, std::u16string_view text);
// UTF-8 conversions for file paths come from platform/kernel/text.h.
// The decimal text of `value`.
std::u16string DecimalText(std::uint64_t value);
void AssignDecimalText(std::u16string& out, std::uint64_t value);

} // namespace quillet
