#pragma once

// One entry of the driver's adapter names list: a description and an adapter name
// joined by "|", or the name alone.

#include <optional>
#include <string_view>

namespace quillet::quillutl {

// Which "|" divides an entry that holds more than one. The driver joins the two parts
// as they are, so a bar inside the description or the name looks like the joining one:
// the adapter dialog splits at the first, the library's name look-up (and whoever
// names adapters as it does) at the last.
enum class EntryBar { First, Last };

struct AdapterEntryParts {
    std::optional<std::u16string_view> description; // none for an entry without "|"
    std::u16string_view name;                       // the whole entry when it has none
};

// The parts of `entry`; they view its text.
[[nodiscard]] constexpr AdapterEntryParts SplitAdapterEntry(std::u16string_view entry,
                                                            EntryBar bar) {
    const std::size_t at = bar == EntryBar::First ? entry.find(u'|') : entry.rfind(u'|');
    if (at == std::u16string_view::npos)
        return {std::nullopt, entry};
    return {entry.substr(0, at), entry.substr(at + 1)};
}

} // namespace quillet::quillutl
