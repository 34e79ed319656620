#pragma once

// The value checks of the simple filter builder. Each looks at the text as typed.

#include <string_view>

namespace quillet::filter {

// "IP", "TCP", "UDP", "ARP" or "ICMP" (letter case significant), or all digits with a
// decimal value from 0 to 999999, however many digits (the empty text counts as 0).
[[nodiscard]] bool IsValidProtocol(std::u16string_view text);

// No "..", and cut at every "." with empty groups skipped: at most four groups, each of at
// most three decimal digits with a value of at most 255. Fewer than four groups pass.
[[nodiscard]] bool IsValidIPv4(std::u16string_view text);

// The full decoding level's addition: an IPv6 address in any of its text forms
// ("2001:db8::1", "::ffff:10.0.0.1", all eight groups), nothing else (no zone,
// no blanks, no prefix length).
[[nodiscard]] bool IsValidIPv6(std::u16string_view text);

// Cut at every ":" with empty groups skipped: exactly six groups, none longer than two
// characters. The characters themselves are not checked.
[[nodiscard]] bool IsValidMac(std::u16string_view text);

// Every character is one of "0123456789"; the empty text counts as all digits.
[[nodiscard]] bool IsAllDigits(std::u16string_view text);

// Decimal digits only, with a value of at most 65535 however many digits (leading zeros
// are allowed).
[[nodiscard]] bool IsValidPort(std::u16string_view text);

} // namespace quillet::filter
