#include "app/ui/adapter_lookup.h"

#include "quillutl/adapter_entry.h"
#include "quillutl/capture_library.h"

#include <algorithm>
#include <vector>

namespace quillet::ui {

namespace {

// Calls `visit` with each entry of a NUL-separated adapter list up to the
// empty entry that ends it (or the list's end) until `visit` returns true.
template <typename Visit>
bool AnyAdapterEntry(std::u16string_view list, Visit visit) {
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find(u'\0', start), list.size());
        const std::u16string_view entry = list.substr(start, end - start);
        if (entry.empty()) {
            break;
        }
        if (visit(entry)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

std::optional<std::u16string> FindAdapterDescriptionIn(std::u16string_view list,
                                                       std::u16string_view name) {
    std::optional<std::u16string> description;
    AnyAdapterEntry(list, [&](std::u16string_view entry) {
        const auto parts = quillutl::SplitAdapterEntry(entry, quillutl::EntryBar::Last);
        if (parts.description && (parts.name == name || entry == name)) {
            description = std::u16string(*parts.description);
            return true;
        }
        return false;
    });
    return description;
}

namespace {

// The library's adapter list, its size not trusted beyond the buffer.
std::optional<std::u16string> ReadAdapterList(quillutl::CaptureLibrary& library) {
    std::vector<char16_t> buffer(quillutl::kAdapterNamesCharacters, u'\0');
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    if (!library.PacketGetAdapterNames(buffer.data(), &size)) {
        return std::nullopt;
    }
    const std::size_t length = std::min<std::size_t>(size, buffer.size());
    return std::u16string(buffer.data(), length);
}

} // namespace

std::optional<std::u16string> FindAdapterDescription(quillutl::CaptureLibrary& library,
                                                     std::u16string_view name) {
    const auto list = ReadAdapterList(library);
    if (!list) {
        return std::nullopt;
    }
    return FindAdapterDescriptionIn(*list, name);
}

bool IsAdapterListedIn(std::u16string_view list, std::u16string_view name) {
    return AnyAdapterEntry(list, [&](std::u16string_view entry) {
        return quillutl::SplitAdapterEntry(entry, quillutl::EntryBar::Last).name == name;
    });
}

std::optional<bool> IsAdapterListed(quillutl::CaptureLibrary& library, std::u16string_view name) {
    const auto list = ReadAdapterList(library);
    if (!list) {
        return std::nullopt;
    }
    return IsAdapterListedIn(*list, name);
}

} // namespace quillet::ui
