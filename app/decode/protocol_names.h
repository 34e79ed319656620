#pragma once

// Names of IP protocol numbers for the IPv4 detail lines, for example
// " GRE (General Routing Encapsulation) " for 47. Every text starts with a
// space; most end with one.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet {

// Fills the table (once; later calls change nothing). Done at start-up.
void BuildProtocolNames();

// The name text of a protocol number, or none (also before BuildProtocolNames).
std::optional<std::string_view> LookUpProtocolName(std::uint32_t protocol);

} // namespace quillet
