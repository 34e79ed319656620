#pragma once

// FilterText: a filter in the capture library's textual syntax ("tcp src port 80",
// "not ether proto 2054 ", ...). The builders emit fixed pieces with their blanks, so a
// FilterText may hold double and trailing blanks; nothing normalises them.

#include <string>

namespace quillet::filter {

using FilterText = std::u16string;

} // namespace quillet::filter
