#pragma once

// The reverse name look-up behind IPv4AddressText's look-up variant.

#include <cstdint>
#include <optional>
#include <string>

namespace quillet {

// Returns the host name of a 4-byte IPv4 address, or none when it has none.
using HostNameResolver = std::optional<std::string> (*)(const std::uint8_t* address);

// The system resolver: a reverse look-up (getnameinfo with NI_NAMEREQD).
std::optional<std::string> ResolveHostName(const std::uint8_t* address);

// Replaces the resolver (tests); nullptr restores the system resolver.
void SetHostNameResolver(HostNameResolver resolver);

// Asks the current resolver.
std::optional<std::string> LookUpHostName(const std::uint8_t* address);

} // namespace quillet
