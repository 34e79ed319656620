#include "quillutl/adapter_names.h"

#include "quillutl/adapter_entry.h"

namespace quillet::quillutl {

std::vector<std::u16string> AdapterListEntries(std::span<const char16_t> units) {
    std::vector<std::u16string> entries;
    std::size_t start = 0;
    while (start < units.size()) {
        std::size_t end = start;
        while (end < units.size() && units[end] != 0)
            ++end;
        if (end == start)
            break; // the empty entry ends the list
        entries.emplace_back(units.data() + start, end - start);
        start = end + 1;
    }
    return entries;
}

std::u16string_view AdapterNameOf(std::u16string_view entry) {
    return SplitAdapterEntry(entry, EntryBar::Last).name;
}

} // namespace quillet::quillutl
