#pragma once

// The one conversion of the capture layers' UTF-16 texts into Qt's strings.

#include <QString>
#include <string_view>

namespace quillet::ui {

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quillet::ui
