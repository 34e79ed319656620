#pragma once

// The host's network interfaces as /sys/class/net shows them: which can be
// adapters, their display names and what they tell about themselves.

#include "platform/ndis/adapter_properties.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::ndis_detail {

// The bytes after the MAC header of the longest super-frame a live adapter
// indicates whatever its MTU: a whole IPv4 packet (a 16-bit total length).
inline constexpr std::uint32_t kLargestOffloadedPacket = 65535;
// An MTU beyond this is not believed (the kernel's own limit is far below it).
inline constexpr std::uint32_t kLargestLiveLookahead = 262144 - 14;

struct LiveInterface {
    std::string name;
    std::string displayName;
    int index = 0;
};

// Ethernet and loopback interfaces whose names NDIS accepts, by interface index.
[[nodiscard]] std::vector<LiveInterface>
ListLiveInterfaces(const std::filesystem::path& root = "/sys/class/net");

// One interface, when it exists and is Ethernet or loopback.
[[nodiscard]] std::optional<LiveInterface>
DescribeLiveInterface(std::string_view name, const std::filesystem::path& root = "/sys/class/net");

// Address, sizes, speed, carrier and counters of the interface right now. The
// maximum frame size is the MTU; the maximum lookahead is the longest frame
// the kernel may hand up after the MAC header, at least
// kLargestOffloadedPacket.
[[nodiscard]] AdapterProperties
ReadLiveProperties(std::string_view name, const std::string& description,
                   const std::filesystem::path& root = "/sys/class/net");

// "aa:bb:cc:dd:ee:ff" (either case); nullopt for anything else.
[[nodiscard]] std::optional<std::array<std::uint8_t, 6>>
ParseHardwareAddress(std::string_view text);

} // namespace quillet::ndis_detail
