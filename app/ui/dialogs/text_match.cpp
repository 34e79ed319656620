#include "app/ui/dialogs/text_match.h"

namespace quillet::dialogs {
namespace {

char16_t FoldCase(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

} // namespace

bool BeginsWithNoCase(std::u16string_view entry, std::u16string_view prefix) {
    if (prefix.size() > entry.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldCase(entry[i]) != FoldCase(prefix[i]))
            return false;
    }
    return true;
}

std::int32_t FirstEntryWithPrefix(std::span<const std::u16string_view> entries,
                                  std::u16string_view text) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (BeginsWithNoCase(entries[i], text))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

} // namespace quillet::dialogs
