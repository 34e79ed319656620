#pragma once

// The driver's adapter names list: NUL-terminated entries, each a description
// and an adapter name joined by "|" (or the name alone), ended by an empty entry.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::quillutl {

// The entries of a list of at most `units` 16-bit units; a list without its
// final terminator ends at the buffer's end.
[[nodiscard]] std::vector<std::u16string> AdapterListEntries(std::span<const char16_t> units);

// The adapter name of an entry: the part after the last "|", or the whole text.
[[nodiscard]] std::u16string_view AdapterNameOf(std::u16string_view entry);

} // namespace quillet::quillutl
