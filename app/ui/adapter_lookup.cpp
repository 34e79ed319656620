#include "app/ui/adapter_lookup.h"

#include "quillutl/capture_library.h"

#include <vector>

namespace quillet::ui {

std::optional<std::u16string> FindAdapterDescriptionIn(std::u16string_view list,
                                                       std::u16string_view name) {
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find(u'\0', start), list.size());
        const std::u16string_view entry = list.substr(start, end - start);
        if (entry.empty()) {
            break;
        }
        const std::size_t bar = entry.rfind(u'|');
        if (bar != std::u16string_view::npos && entry.substr(bar + 1) == name) {
            return std::u16string(entry.substr(0, bar));
        }
        if (entry == name && bar != std::u16string_view::npos) {
            return std::u16string(entry.substr(0, bar));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::u16string> FindAdapterDescription(quillutl::CaptureLibrary& library,
                                                     std::u16string_view name) {
    std::vector<char16_t> buffer(quillutl::kAdapterNamesCharacters, u'\0');
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    if (!library.PacketGetAdapterNames(buffer.data(), &size)) {
        return std::nullopt;
    }
    // The library's size is not trusted beyond the buffer.
    const std::size_t length = std::min<std::size_t>(size, buffer.size());
    return FindAdapterDescriptionIn(std::u16string_view(buffer.data(), length), name);
}

} // namespace quillet::ui
