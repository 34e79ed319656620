#pragma once

// Reports of memory exhaustion while a formatting cache grows, for example
// text "newhnamemem: calloc", title "Quillet". The interface shows them in a
// message box; without a reporter they are dropped.

#include <string_view>

namespace quillet {

using FormatFailureReporter = void (*)(std::string_view text, std::string_view title);

// Sets the reporter (may be called from either thread; nullptr removes it).
void SetFormatFailureReporter(FormatFailureReporter reporter);

} // namespace quillet
