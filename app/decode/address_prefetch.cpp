#include "app/decode/address_prefetch.h"

#include "app/decode/format_caches.h"
#include "base/bytes.h"

namespace quillet {
namespace {

constexpr std::size_t kEthernetHeader = 14;
constexpr std::size_t kIPv4Header = 20;
constexpr std::uint16_t kEtherTypeIPv4 = 0x0800;
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

// The key the hardware-address cache hashes: the three big-endian words.
std::uint64_t HardwareKey(const std::uint8_t* address) {
    return std::uint64_t{LoadBe16(address)} << 32 | std::uint64_t{LoadBe16(address + 2)} << 16 |
           LoadBe16(address + 4);
}

} // namespace

void AddressTextPrefetcher::Push(const std::uint8_t* frame, std::size_t size) {
    // The entries of the frame pushed kEntryStage pushes ago: their slots
    // have come meanwhile.
    Keys& keys = waiting_[next_];
    next_ = (next_ + 1) % kEntryStage;
    for (std::size_t i = 0; i < keys.count; ++i)
        keys.caches[i]->Prefetch(keys.keys[i], 1);
    keys.count = 0;

    const decode_detail::FormatCaches& caches = decode_detail::ProcessFormatCaches();
    if (frame == nullptr || size < kEthernetHeader)
        return;
    auto add = [&keys](const decode_detail::NameCache& cache, std::uint64_t key) {
        if (!cache.Large())
            return;
        cache.Prefetch(key, 0);
        keys.caches[keys.count] = &cache;
        keys.keys[keys.count++] = key;
    };
    add(caches.ethernet, HardwareKey(frame));
    add(caches.ethernet, HardwareKey(frame + 6));
    if (LoadBe16(frame + 12) != kEtherTypeIPv4 || size < kEthernetHeader + kIPv4Header)
        return;
    const std::uint8_t* ip = frame + kEthernetHeader;
    // The IPv4 key is the address in memory order, first byte least significant.
    add(caches.ipv4, LoadLe32(ip + 12));
    add(caches.ipv4, LoadLe32(ip + 16));
    // The ports of a first fragment (the others carry none).
    const std::size_t headerLength = std::size_t{ip[0] & 0x0fu} * 4;
    if (headerLength < kIPv4Header || size < kEthernetHeader + headerLength + 4 ||
        (LoadBe16(ip + 6) & 0x1fff) != 0 || (ip[9] != kTcp && ip[9] != kUdp))
        return;
    const decode_detail::NameCache& ports = ip[9] == kTcp ? caches.tcpPort : caches.udpPort;
    add(ports, LoadBe16(ip + headerLength));
    add(ports, LoadBe16(ip + headerLength + 2));
}

} // namespace quillet
