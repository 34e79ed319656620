#pragma once

// A capture file of a realistic traffic mix for the benchmarks: a busy LAN
// segment of a few hundred local hosts talking to a few thousand remote ones.
// Most packets belong to a small set of busy flows, the rest are spread over
// many short ones, so the formatting caches see both repeated and new
// addresses and ports. Frames are whole Ethernet II frames with correct IPv4,
// TCP, UDP and ICMP checksums; the mix is fixed by the seed.
//
// Share of frames: TCP 62 % (40 % of them bare acknowledgements, 35 % full
// size), UDP 22 % (DNS, NTP, SSDP, NetBIOS, others), ARP 4 %, ICMP 3 %, IGMP
// 1 %, IPv4 fragments 1 %, IPv6 6 %, other Ethernet types 1 %.

#include <cstdint>
#include <filesystem>

namespace quillet::bench {

// Writes `frames` frames to `path` as a classic little-endian libpcap file of
// link type Ethernet, about 10,000 frames a second of capture time. False when
// the file cannot be written.
bool WriteTrafficMix(const std::filesystem::path& path, std::uint32_t frames,
                     std::uint64_t seed = 1);

} // namespace quillet::bench
