#pragma once

// The traffic counters shown by the statistics dialog. The capture thread
// counts every packet and its bytes, FormatPacketRow counts the protocols;
// the interface thread reads, resets and restores them. Each counter is a
// relaxed atomic, so concurrent counting and reading is safe and a reader
// sees each counter whole.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quillet {

// The nine counters of the classic level in their fixed order, then the
// counters the full level adds beside them.
enum class TrafficCounter : std::size_t {
    AllPackets = 0,
    Ethernet,
    IP,
    UDP,
    TCP,
    ARP,
    ICMP,
    IGMP,
    TotalBytes,
    // Full level only.
    IPv6,
    ICMPv6,
    VlanTagged,
    DNS,
    DHCP,
    TLS,
    HTTP,
    QUIC,
};

// The classic level's counters (AllPackets to TotalBytes).
inline constexpr std::size_t kTrafficCounterCount = 9;
// All counters, the full level's included.
inline constexpr std::size_t kAllTrafficCounterCount = 17;

// The full level's counters with the names the statistics show them by,
// after the system's items.
struct FullLevelCounter {
    const char* name;
    TrafficCounter counter;
};
inline constexpr FullLevelCounter kFullLevelCounters[] = {
    {"IPv6", TrafficCounter::IPv6},
    {"ICMPv6", TrafficCounter::ICMPv6},
    {"VLAN-tagged", TrafficCounter::VlanTagged},
    {"DNS", TrafficCounter::DNS},
    {"DHCP", TrafficCounter::DHCP},
    {"TLS", TrafficCounter::TLS},
    {"HTTP", TrafficCounter::HTTP},
    {"QUIC", TrafficCounter::QUIC},
};

// A plain copy of the counters (what the statistics dialog keeps).
struct PacketCounts {
    std::array<std::uint32_t, kAllTrafficCounterCount> values{};

    [[nodiscard]] std::uint32_t operator[](TrafficCounter c) const {
        return values[static_cast<std::size_t>(c)];
    }
    std::uint32_t& operator[](TrafficCounter c) { return values[static_cast<std::size_t>(c)]; }
    friend bool operator==(const PacketCounts&, const PacketCounts&) = default;
};

class PacketStatistics {
public:
    PacketStatistics() = default;
    PacketStatistics(const PacketStatistics&) = delete;
    PacketStatistics& operator=(const PacketStatistics&) = delete;

    // Adds `n` to one counter (unsigned 32-bit, wrapping like the original counters).
    void Add(TrafficCounter c, std::uint32_t n = 1) {
        counters_[static_cast<std::size_t>(c)].fetch_add(n, std::memory_order_relaxed);
    }
    // What the capture thread counts for each packet: all packets + 1, total bytes + bytes.
    void CountPacket(std::uint32_t recordBytes) {
        Add(TrafficCounter::AllPackets);
        Add(TrafficCounter::TotalBytes, recordBytes);
    }
    [[nodiscard]] std::uint32_t Get(TrafficCounter c) const {
        return counters_[static_cast<std::size_t>(c)].load(std::memory_order_relaxed);
    }
    [[nodiscard]] PacketCounts Snapshot() const;
    void Restore(const PacketCounts& counts);
    void Reset();

private:
    std::array<std::atomic<std::uint32_t>, kAllTrafficCounterCount> counters_{};
};

// The one set of traffic counters of the program.
PacketStatistics& TrafficCounters();

} // namespace quillet
