#pragma once

// Finds an adapter's description in the capture library's adapter list, for an adapter
// named on the command line.

#include <optional>
#include <string>
#include <string_view>

namespace quillet::quillutl {
class CaptureLibrary;
}

namespace quillet::ui {

// The description of the entry "description|name" whose name is `name` (or whose whole
// entry is `name`); none when the list cannot be read or holds no such entry.
std::optional<std::u16string> FindAdapterDescription(quillutl::CaptureLibrary& library,
                                                     std::u16string_view name);

// The same over a list already read: NUL-terminated entries, an empty entry ends it;
// nothing past `list` is read.
std::optional<std::u16string> FindAdapterDescriptionIn(std::u16string_view list,
                                                       std::u16string_view name);

// Whether the list holds an adapter named `name` (the part after the entry's last "|",
// or an entry without one); none when the list cannot be read.
std::optional<bool> IsAdapterListed(quillutl::CaptureLibrary& library, std::u16string_view name);
bool IsAdapterListedIn(std::u16string_view list, std::u16string_view name);

} // namespace quillet::ui
