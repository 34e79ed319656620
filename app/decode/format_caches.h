#pragma once

// The six text caches, and the cached formatting operations over a given set
// of caches (the public functions of address_text.h and port_text.h use the
// process-wide set; tests use sets of their own).

#include "app/decode/address_text.h"
#include "app/decode/name_cache.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet::decode_detail {

struct FormatCaches {
    explicit FormatCaches(CacheAllocator allocate = SystemCacheAllocator())
        : ethernet(kEthernetCacheKind, allocate), byteString(kByteStringCacheKind, allocate),
          ipv4(kNumberCacheKind, allocate), etherType(kNumberCacheKind, allocate),
          tcpPort(kNumberCacheKind, allocate), udpPort(kNumberCacheKind, allocate) {}

    NameCache ethernet;
    NameCache byteString;
    NameCache ipv4;
    NameCache etherType;
    NameCache tcpPort;
    NameCache udpPort;
};

FormatCaches& ProcessFormatCaches();

std::string_view HardwareAddressText(FormatCaches& caches, const std::uint8_t* address);
std::string_view LinkAddressText(FormatCaches& caches, const std::uint8_t* address,
                                 std::size_t count);
std::string_view EtherTypeText(FormatCaches& caches, std::uint16_t type);
std::string_view IPv4AddressText(FormatCaches& caches, const std::uint8_t* address,
                                 NameLookUp lookUp);
std::string_view TcpPortText(FormatCaches& caches, std::uint16_t port);
std::string_view UdpPortText(FormatCaches& caches, std::uint16_t port);

// The entry of a table keyed by one 16- or 32-bit number (IPv4 address,
// Ethernet type, port).
inline const NameNode* FindNumber(const NameCache& cache, std::uint32_t key) {
    return cache.Find(key, [key](const NameNode& e) { return e.key == key; });
}

inline std::string_view CachedNumber(NameCache& cache, std::uint32_t key, std::string_view text) {
    return cache.Insert(
        key, [key](const NameNode& e) { return e.key == key; },
        [key](NameNode& e, const CacheAllocator&) {
            e.key = key;
            return true;
        },
        text);
}

// Writes the dotted-decimal text of 4 bytes into `out` (at least 16 bytes,
// NUL-terminated) and returns its length.
std::size_t FormatDottedDecimal(const std::uint8_t* address, char* out);

} // namespace quillet::decode_detail
