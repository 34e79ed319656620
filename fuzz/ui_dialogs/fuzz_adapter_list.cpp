// The adapter list as the capture library fills the dialog's buffer: any UTF-16 units,
// terminated or not. Every entry must be one segment of the buffer, split at its first
// bar (or shown by its name when it has none).

#include "app/ui/dialogs/adapter_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char16_t> buffer(size / 2);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::vector<quillet::dialogs::AdapterEntry> entries =
        quillet::dialogs::ParseAdapterList(buffer);
    const std::u16string_view all(buffer.data(), buffer.size());
    std::size_t pos = 0;
    for (const quillet::dialogs::AdapterEntry& entry : entries) {
        if (pos >= all.size())
            std::abort();
        const std::u16string_view segment = all.substr(pos, all.find(u'\0', pos) - pos);
        if (segment.empty())
            std::abort();
        const std::size_t bar = segment.find(u'|');
        const bool same = bar == std::u16string_view::npos
                              ? entry.description == segment && entry.name == segment
                              : entry.description == segment.substr(0, bar) &&
                                    entry.name == segment.substr(bar + 1);
        if (!same)
            std::abort();
        pos += segment.size() + 1;
    }
    return 0;
}
