#include "app/capture/packet_store.h"

namespace quillet {

bool PacketStore::AddPacket(std::uint32_t number, PacketEntry entry) {
    std::lock_guard lock(mutex_);
    packets_.emplace_front(number, std::move(entry));
    if (packets_.size() > limit_)
        packets_.pop_back();
    return true;
}

bool PacketStore::AddPacketCopy(std::uint32_t number, std::span<const std::uint8_t> record) {
    std::lock_guard lock(mutex_);
    PacketEntry entry;
    if (!packets_.empty() && packets_.size() >= limit_) {
        entry = std::move(packets_.back().second);
        packets_.pop_back();
    }
    entry.Assign(record.data(), record.size());
    packets_.emplace_front(number, std::move(entry));
    while (packets_.size() > limit_)
        packets_.pop_back();
    return true;
}

std::optional<PacketEntry> PacketStore::PacketAt(std::uint32_t position) const {
    std::lock_guard lock(mutex_);
    if (position >= packets_.size())
        return std::nullopt;
    return packets_[position].second;
}

std::optional<PacketEntry> PacketStore::FindPacket(std::uint32_t number) const {
    std::lock_guard lock(mutex_);
    for (auto it = packets_.rbegin(); it != packets_.rend(); ++it) {
        if (it->first == number)
            return it->second;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> PacketStore::NumberAt(std::uint32_t position) const {
    std::lock_guard lock(mutex_);
    if (position >= packets_.size())
        return std::nullopt;
    return packets_[position].first;
}

std::optional<std::uint32_t> PacketStore::OldestNumber() const {
    std::lock_guard lock(mutex_);
    if (packets_.empty())
        return std::nullopt;
    return packets_.back().first;
}

std::vector<std::pair<std::uint32_t, PacketEntry>> PacketStore::Packets() const {
    std::lock_guard lock(mutex_);
    return {packets_.begin(), packets_.end()};
}

void PacketStore::RemoveAllPackets() {
    std::lock_guard lock(mutex_);
    packets_.clear();
    ++clears_;
}

std::uint64_t PacketStore::Clears() const {
    std::lock_guard lock(mutex_);
    return clears_;
}

void PacketStore::SetLimit(std::uint32_t limit) {
    std::lock_guard lock(mutex_);
    while (packets_.size() > limit)
        packets_.pop_back();
    limit_ = limit;
}

std::uint32_t PacketStore::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

std::uint32_t PacketStore::PacketCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(packets_.size());
}

} // namespace quillet
