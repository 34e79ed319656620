#include "app/decode/address_prefetch.h"

#include "app/decode/format_caches.h"
#include "base/bytes.h"

namespace quillet {
namespace {

constexpr std::size_t kEthernetHeader = 14;
constexpr std::size_t kIPv4Header = 20;
constexpr std::uint16_t kEtherTypeIPv4 = 0x0800;

// The key the hardware-address cache hashes: the three big-endian words.
std::uint64_t HardwareKey(const std::uint8_t* address) {
    return std::uint64_t{LoadBe16(address)} << 32 | std::uint64_t{LoadBe16(address + 2)} << 16 |
           LoadBe16(address + 4);
}

// One stage (0 slots, 1 entries, 2 texts) for the frame's addresses.
void Stage(const std::uint8_t* frame, std::size_t size, int stage) {
    if (frame == nullptr || size < kEthernetHeader)
        return;
    const decode_detail::FormatCaches& caches = decode_detail::ProcessFormatCaches();
    caches.ethernet.Prefetch(HardwareKey(frame), stage);
    caches.ethernet.Prefetch(HardwareKey(frame + 6), stage);
    if (LoadBe16(frame + 12) != kEtherTypeIPv4 || size < kEthernetHeader + kIPv4Header)
        return;
    // The IPv4 key is the address in memory order, first byte least significant.
    caches.ipv4.Prefetch(LoadLe32(frame + kEthernetHeader + 12), stage);
    caches.ipv4.Prefetch(LoadLe32(frame + kEthernetHeader + 16), stage);
}

} // namespace

void AddressTextPrefetcher::Push(const std::uint8_t* frame, std::size_t size) {
    frames_[next_] = {frame, size};
    const decode_detail::FormatCaches& caches = decode_detail::ProcessFormatCaches();
    if (!caches.ethernet.Large() && !caches.ipv4.Large()) {
        next_ = (next_ + 1) % kAhead;
        return;
    }
    Stage(frame, size, 0);
    const Frame& half = frames_[(next_ + kAhead - kAhead / 2) % kAhead];
    Stage(half.bytes, half.size, 1);
    const Frame& near = frames_[(next_ + kAhead - 3 * kAhead / 4) % kAhead];
    Stage(near.bytes, near.size, 2);
    next_ = (next_ + 1) % kAhead;
}

} // namespace quillet
