#pragma once

// The message texts of the filter builders, exactly as the user sees them. The texts with
// "%s" are format strings; FormatFilterMessage puts the failing text in place of "%s".

#include <string>
#include <string_view>

namespace quillet::filter {

// String 61222.
inline constexpr std::u16string_view kMsgEnterFilterCondition = u"Please enter filter condition";
// String 61217.
inline constexpr std::u16string_view kMsgSyntaxError = u"Syntax Error.";
inline constexpr std::u16string_view kMsgInvalidProtocol = u"%s is not a valid protocol";
inline constexpr std::u16string_view kMsgInvalidPort = u"%s is not a valid Port";
inline constexpr std::u16string_view kMsgInvalidIPv4 = u"%s is not a valid IP address";
inline constexpr std::u16string_view kMsgInvalidMac = u"%s is not a valid MAC address";

// Replaces the first "%s" of `format` with the whole of `value`, however long it is.
std::u16string FormatFilterMessage(std::u16string_view format, std::u16string_view value);

} // namespace quillet::filter
