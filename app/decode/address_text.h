#pragma once

// Texts of hardware addresses, link addresses, Ethernet types and IPv4
// addresses. Every text but the dotted-decimal one is made once per value and
// kept in a process-wide cache; a value met again costs one bucket walk and
// no allocation, and always yields the same text. The caches are safe to use
// from the capture thread and the interface thread at the same time.
//
// A returned view stays valid until the program ends, and its data() is
// NUL-terminated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

enum class NameLookUp {
    No,  // never asks the resolver
    Yes, // asks the resolver for an address not cached yet
};

// 6 bytes, each without its leading zero nibble, joined with ":": "0:a:95:9d:68:16".
std::string_view HardwareAddressText(const std::uint8_t* address);

// Any length, made the same way; 6 bytes give HardwareAddressText. A
// zero-length address gives "(none)".
std::string_view LinkAddressText(const std::uint8_t* address, std::size_t count);

// Four lower-case hexadecimal digits: "0800", "86dd".
std::string_view EtherTypeText(std::uint16_t type);

// The cached text of an IPv4 address: dotted decimal, or with look-up the
// resolver's host name cut before its first "." ("mailhost"). The first text
// made for an address is the one kept, for both variants.
std::string_view IPv4AddressText(const std::uint8_t* address, NameLookUp lookUp);

// The plain dotted-decimal text ("192.168.0.5"), never cached, never a name.
std::string DottedDecimalText(const std::uint8_t* address);

} // namespace quillet
