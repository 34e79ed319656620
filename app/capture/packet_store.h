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

    // Calls visit(number, entry) for the packets numbered `from` or higher,
    // oldest first, at most `maxCount` of them, under one lock, so a long walk
    // goes in slices between which the capture thread adds. The store's numbers
    // rise from the oldest packet to the newest (the capture thread counts up;
    // ClearView empties the store as it sets the count back). Returns the
    // number after the last packet visited, `from` when none was.
    template <typename Visit>
    std::uint64_t VisitFrom(std::uint64_t from, std::size_t maxCount, Visit&& visit) const {
        std::lock_guard lock(mutex_);
        // Front to back the numbers fall: the packets at or above `from` are a prefix.
        std::size_t end = packets_.size();
        std::size_t begin = 0;
        while (begin < end) {
            const std::size_t mid = begin + (end - begin) / 2;
            if (packets_[mid].first >= from)
                begin = mid + 1;
            else
                end = mid;
        }
        std::uint64_t next = from;
        for (std::size_t i = begin; i > 0 && maxCount > 0; --i, --maxCount) {
            const auto& [number, entry] = packets_[i - 1];
            visit(number, entry);
            next = static_cast<std::uint64_t>(number) + 1;
        }
        return next;
    }

    // The oldest packet's number, nullopt when the store is empty.
    [[nodiscard]] std::optional<std::uint32_t> OldestNumber() const;

    // Every packet with its number, newest first, copied under one lock.
    [[nodiscard]] std::vector<std::pair<std::uint32_t, PacketEntry>> Packets() const;

    void RemoveAllPackets();
    // How many times the store was emptied: a walk that began before the last
    // time starts again (the numbers start again from 0 after a Clear View).
    [[nodiscard]] std::uint64_t Clears() const;

    // Drops the oldest packets beyond `limit`, then keeps `limit`.
    void SetLimit(std::uint32_t limit);

    [[nodiscard]] std::uint32_t Limit() const;
    [[nodiscard]] std::uint32_t PacketCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::pair<std::uint32_t, PacketEntry>> packets_; // front = newest
    std::uint32_t limit_;
    std::uint64_t clears_ = 0;
};

} // namespace quillet
