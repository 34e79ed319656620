#pragma once

// The bounded collection of the packets kept in memory, newest first: packet
// numbers and entries, position for position (0 is the newest). Adding beyond
// the limit drops the oldest packet.
//
// The capture thread adds while the interface thread reads (details pane, list
// refill, saving); every operation takes the store's own lock, so no two run at
// the same time.

#include "app/capture/packet_entry.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillet {

class PacketStore {
public:
    static constexpr std::uint32_t kDefaultLimit = 20;

    explicit PacketStore(std::uint32_t limit = kDefaultLimit) : limit_(limit) {}
    virtual ~PacketStore() = default;

    PacketStore(const PacketStore&) = delete;
    PacketStore& operator=(const PacketStore&) = delete;

    // Puts the packet at the front; drops the oldest beyond the limit. Always true.
    bool AddPacket(std::uint32_t number, PacketEntry entry);
    // The same with a copy of `record` (an entry's bytes); a full store copies
    // it into the storage of the oldest packet, which it drops.
    bool AddPacketCopy(std::uint32_t number, std::span<const std::uint8_t> record);

    // A copy of the entry at `position` (0 the newest); nullopt when the store
    // is empty or the position is not below the count.
    [[nodiscard]] std::optional<PacketEntry> PacketAt(std::uint32_t position) const;

    // The entry numbered `number`, searched from the oldest; nullopt if absent.
    [[nodiscard]] std::optional<PacketEntry> FindPacket(std::uint32_t number) const;

    // The number of the packet at `position`, nullopt past the end.
    [[nodiscard]] std::optional<std::uint32_t> NumberAt(std::uint32_t position) const;

    // Every packet with its number, newest first, copied under one lock.
    [[nodiscard]] std::vector<std::pair<std::uint32_t, PacketEntry>> Packets() const;

    void RemoveAllPackets();

    // Drops the oldest packets beyond `limit`, then keeps `limit`.
    void SetLimit(std::uint32_t limit);

    [[nodiscard]] std::uint32_t Limit() const;
    [[nodiscard]] std::uint32_t PacketCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::pair<std::uint32_t, PacketEntry>> packets_; // front = newest
    std::uint32_t limit_;
};

} // namespace quillet
