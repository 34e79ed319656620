#pragma once

// Capture files for the full decoding level's benchmarks and peer
// comparisons. Two profiles: IPv4 alone (the system's frames: TCP, UDP, ICMP,
// ARP over untagged Ethernet) and a mix of today's traffic (IPv6 and IPv4,
// DNS, TLS with server names, HTTP, QUIC, DHCP, ICMPv6 discovery and echo,
// listener reports with a hop-by-hop header, VLAN tags). Every frame has
// correct TCP, UDP and ICMPv6 checksums; the mix is fixed by the seed.

#include "base/link_kind.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quillet::bench {

enum class MixProfile { Ipv4, Modern };

struct MixFrame {
    std::vector<std::uint8_t> bytes; // the whole frame, link header first
};

// `count` frames of `profile` behind link headers of `link` (VLAN tags only on
// Ethernet). The same seed gives the same frames.
std::vector<MixFrame> MakeMix(MixProfile profile, LinkKind link, std::uint32_t count,
                              std::uint64_t seed = 1);

// Writes them as a classic little-endian libpcap file, 10,000 frames a second
// of capture time from 2027-01-04 00:00:00 UTC. False when it cannot be written.
bool WriteMix(const std::filesystem::path& path, MixProfile profile, LinkKind link,
              std::uint32_t count, std::uint64_t seed = 1);

} // namespace quillet::bench
