#include "app/ui/dialogs/adapter_list.h"

#include "quillutl/adapter_entry.h"

#include <algorithm>

namespace quillet::dialogs {

std::vector<AdapterEntry> ParseAdapterList(std::span<const char16_t> buffer) {
    std::vector<AdapterEntry> entries;
    std::size_t pos = 0;
    while (pos < buffer.size() && buffer[pos] != u'\0') {
        std::size_t end = pos;
        while (end < buffer.size() && buffer[end] != u'\0')
            ++end;
        const auto parts = quillutl::SplitAdapterEntry(
            std::u16string_view(buffer.data() + pos, end - pos), quillutl::EntryBar::First);
        entries.push_back(
            {std::u16string(parts.description.value_or(parts.name)), std::u16string(parts.name)});
        pos = end + 1;
    }
    return entries;
}

AdapterDialogLayout LayoutAdapterDialog(int width, int height, int adapters) {
    const int m = height < kTallScreenHeight ? 12 : 0;
    const int right = width - 5 - m;
    AdapterDialogLayout l;
    l.icon = {5, 5, 46, 41};
    l.prompt = {51, 5, right, 41};
    const long long listBottom = 46LL + 25LL * std::max(adapters, 0) + 3;
    l.list = {5, 46, right, static_cast<int>(std::min<long long>(listBottom, 200))};
    const int checkTop = l.list.bottom + 2;
    l.checkbox = {5, checkTop, right, checkTop + (m == 12 ? 30 : 17)};
    const int buttonTop = l.checkbox.bottom + 5;
    l.ok = {80 - m, buttonTop, 80 - m + 72, buttonTop + 25};
    const int cancelLeft = width - 5 - m - 72;
    l.cancel = {cancelLeft, buttonTop, cancelLeft + 72, buttonTop + 25};
    return l;
}

} // namespace quillet::dialogs
