#pragma once

// Decimal texts of TCP and UDP ports, each kind in its own cache (see
// address_text.h for the guarantees of the cached texts). No service names.

#include <cstdint>
#include <string_view>

namespace quillet {

std::string_view TcpPortText(std::uint16_t port);
std::string_view UdpPortText(std::uint16_t port);

} // namespace quillet
