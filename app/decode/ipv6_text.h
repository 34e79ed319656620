#pragma once

// The text of an IPv6 address in the canonical form of RFC 5952: groups in
// lower-case hexadecimal without leading zeros, the longest run of two or more
// zero groups (the first of equally long runs) written "::", and an
// IPv4-mapped address (::ffff:0:0/96) with its last 32 bits in dotted
// decimal. Made into a caller's buffer each time: no cache, no allocation.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet {

// The longest text: eight groups of four digits and seven colons.
inline constexpr std::size_t kIPv6TextSize = 40;

// Writes the text of the 16 bytes at `address` into `out` (at least
// kIPv6TextSize bytes, not NUL-terminated) and returns its length.
std::size_t FormatIPv6(const std::uint8_t* address, char* out);

// The text in a buffer of its own, for the places that keep it a while.
class IPv6Text {
public:
    explicit IPv6Text(const std::uint8_t* address) : size_(FormatIPv6(address, text_)) {}
    [[nodiscard]] std::string_view View() const { return {text_, size_}; }
    operator std::string_view() const { return View(); }

private:
    char text_[kIPv6TextSize];
    std::size_t size_;
};

} // namespace quillet
