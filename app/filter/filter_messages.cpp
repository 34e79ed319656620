#include "app/filter/filter_messages.h"

namespace quillet::filter {

std::u16string FormatFilterMessage(std::u16string_view format, std::u16string_view value) {
    std::u16string out(format);
    const std::size_t at = out.find(u"%s");
    if (at != std::u16string::npos) {
        out.replace(at, 2, value);
    }
    return out;
}

} // namespace quillet::filter
