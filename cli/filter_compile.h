#pragma once

// FilterText compiled into a FilterProgram for Ethernet frames, as a capture
// would install it, and the program as text for --print-filter -d.

#include "base/link_kind.h"
#include "driver/filter/filter_program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::cli {

// nullopt with `*error` holding the compiler's message when the text is refused.
std::optional<std::vector<driver::FilterInstruction>>
CompileFilterText(const std::string& text, std::uint32_t snapshotLength, std::string* error,
                  LinkKind link = LinkKind::Ethernet);

// One line per instruction: "(000) code jt jf k" in hexadecimal and decimal.
std::vector<std::string> FilterProgramLines(const std::vector<driver::FilterInstruction>& program);

} // namespace quillet::cli
