#include "app/decode/name_index.h"

#include "app/decode/cache_memory.h"
#include "app/decode/name_cache.h"

#include <cstdlib>
#include <new>

namespace quillet::decode_detail {

NameIndex* NameIndex::Create(unsigned bits) {
    // Not through the cache's allocator: that one hands out entries and
    // texts (and tests refuse it on purpose); a table that cannot be had only
    // stops the cache from growing.
    if (bits >= 8 * sizeof(std::size_t) - 4)
        return nullptr;
    void* slots = ZeroedCacheMemory(std::size_t{1} << bits, sizeof(std::uint64_t));
    if (slots == nullptr)
        return nullptr;
    void* memory = std::malloc(sizeof(NameIndex));
    if (memory == nullptr) {
        std::free(slots);
        return nullptr;
    }
    return new (memory) NameIndex(bits, static_cast<std::uint64_t*>(slots));
}

void NameIndex::Destroy(NameIndex* index) {
    while (index != nullptr) {
        NameIndex* older = index->older_;
        std::free(index->slots_);
        index->~NameIndex();
        std::free(index);
        index = older;
    }
}

void NameIndex::Add(std::uint64_t hash, const NameNode* e) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e));
    std::size_t i = HomeSlot(hash, bits_);
    while (std::atomic_ref<std::uint64_t>(slots_[i]).load(std::memory_order_relaxed) != 0)
        i = (i + 1) & mask_;
    std::atomic_ref<std::uint64_t>(slots_[i]).store(Tag(hash) | address, std::memory_order_release);
    ++count_;
}

NameIndex* NameIndex::Grown(unsigned bits) {
    NameIndex* grown = Create(bits);
    if (grown == nullptr)
        return nullptr;
    // Each entry's hash is read from the entry, and in a large table both
    // the entries and the slots they move to lie all over memory: the walk
    // loads the entries 2 * kAhead slots ahead of the one it moves and their
    // new slots kAhead ahead, so that it does not wait for each in turn.
    constexpr std::size_t kAhead = 8;
    const std::size_t end = mask_ + 1;
    for (std::size_t i = 0; i < end + 2 * kAhead; ++i) {
        if (i < end)
            if (const std::uint64_t slot = Load(i); slot != 0)
                __builtin_prefetch(EntryOf(slot));
        if (i >= kAhead && i - kAhead < end)
            if (const std::uint64_t slot = Load(i - kAhead); slot != 0)
                grown->PrefetchSlotForWrite(EntryOf(slot)->hash);
        if (i >= 2 * kAhead)
            if (const std::uint64_t slot = Load(i - 2 * kAhead); slot != 0) {
                const NameNode* e = EntryOf(slot);
                grown->Add(e->hash, e);
            }
    }
    grown->older_ = this;
    return grown;
}

} // namespace quillet::decode_detail
