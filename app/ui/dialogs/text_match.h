#pragma once

// Matching a text against the entries of a drop-down list, as the dialogs' data exchange
// does: the first entry that begins with the text, letter case ignored.

#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::dialogs {

// True when `entry` begins with `prefix`, ASCII letters compared without case.
[[nodiscard]] bool BeginsWithNoCase(std::u16string_view entry, std::u16string_view prefix);

// The index of the first entry that begins with `text` (letter case ignored), -1 when
// none does. The empty text begins every entry.
[[nodiscard]] std::int32_t FirstEntryWithPrefix(std::span<const std::u16string_view> entries,
                                                std::u16string_view text);

} // namespace quillet::dialogs
