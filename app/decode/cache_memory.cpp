#include "app/decode/cache_memory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace quillet::decode_detail {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

} // namespace

void* ZeroedCacheMemory(std::size_t count, std::size_t size) {
    void* memory = std::calloc(count, size);
    // calloc refused an overflowing product, so count * size is exact here.
    if (memory == nullptr || count * size < kHugePageAdviceBytes)
        return memory;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + count * size) & ~(kHugePage - 1);
    // Only a hint: memory without it works the same, only slower.
    if (last > first)
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return memory;
}

} // namespace quillet::decode_detail
