#pragma once

// Zero-filled memory for the text caches' large tables and entry blocks.
// A cache that holds millions of addresses is read at random all over; with
// ordinary 4 KiB pages nearly every look-up also misses the address
// translation cache, so large allocations ask the kernel for huge pages
// (a hint: where it cannot give them, the memory is simply ordinary).

#include <cstddef>

namespace quillet::decode_detail {

// From this size on an allocation is advised for huge pages.
inline constexpr std::size_t kHugePageAdviceBytes = std::size_t{4} << 20;

// calloc(count, size), with the huge-page hint on the whole 2 MiB pages
// inside an allocation of at least kHugePageAdviceBytes. Freed with free().
void* ZeroedCacheMemory(std::size_t count, std::size_t size);

} // namespace quillet::decode_detail
