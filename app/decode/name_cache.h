#pragma once

// The tables behind every cached text: entries that live until the cache is
// destroyed, found through a NameIndex that grows with them (twice the slots
// whenever it would be more than half full), so a look-up costs about one
// slot and one entry however many keys the cache holds.
//
// Readers look up without a lock (see name_index.h for the contract).
// Writers serialise on the cache's mutex and look again before they add, so
// a key is added once and its first text is the one every thread sees
// afterwards.

#include "app/decode/name_index.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace quillet::decode_detail {

inline constexpr std::size_t kNameBlockEntries = 64;

// The first index has 2^kFirstIndexBits slots: enough for a few hundred
// keys, small enough for six caches that mostly hold a handful.
inline constexpr unsigned kFirstIndexBits = 10;
inline constexpr unsigned kPrefetchBits = 15;

// Where a cache gets its memory: `allocate` is calloc-like (count elements of
// size bytes, zero-filled, or nullptr), `release` gives it back.
struct CacheAllocator {
    void* (*allocate)(std::size_t count, std::size_t size) = nullptr;
    void (*release)(void* memory) = nullptr;
};

// calloc and free.
CacheAllocator SystemCacheAllocator();

struct NameNode {
    std::uint64_t hash = 0;               // KeyHash of the key the cache was given
    std::uint32_t key = 0;                // IPv4 value, Ethernet type or port
    std::uint16_t w0 = 0, w1 = 0, w2 = 0; // Ethernet and byte-string keys
    std::uint32_t byteCount = 0;          // byte-string keys
    const std::uint8_t* bytes = nullptr;  // byte-string keys (heap copy)
    const char* text = nullptr;           // heap copy, NUL-terminated
    std::uint32_t textLength = 0;
    bool ownsText = false; // false: text is the static ""
    // The allocation before this one: on the first entry of a block the
    // block before, on an entry allocated alone the entry before. The index
    // holds entries only as tagged addresses, so this chain is also what
    // keeps every entry reachable as plain pointers from the cache.
    NameNode* nextBlock = nullptr;
};

// How a table gets its entries, and what it reports when it cannot.
struct NameCacheKind {
    bool blocks;               // 64 entries at a time, or one by one
    std::string_view failText; // message when an entry cannot be allocated
    std::string_view failTitle;
};

inline constexpr NameCacheKind kEthernetCacheKind{false, "lookup_emem: calloc", "Quillet"};
inline constexpr NameCacheKind kByteStringCacheKind{false, "lookup_bytestring: calloc", "Error"};
inline constexpr NameCacheKind kBlockCacheKind{true, "newhnamemem: calloc", "Quillet"};

void ReportFormatFailure(std::string_view text, std::string_view title);

// A heap copy of `text` made with `allocate`, or the static "" when that fails.
std::string_view CopyText(std::string_view text, const CacheAllocator& allocate);

class NameCache {
public:
    // The process-wide caches live until the program ends; a cache that is
    // destroyed (tests) gives back everything it allocated, and the texts it
    // returned are gone with it.
    explicit NameCache(NameCacheKind kind, CacheAllocator allocate = SystemCacheAllocator());
    ~NameCache();
    NameCache(const NameCache&) = delete;
    NameCache& operator=(const NameCache&) = delete;

    // The entry of `key` (the number the caller hashes) that `match`
    // accepts, or nullptr. Lock-free.
    template <typename Match>
    [[nodiscard]] const NameNode* Find(std::uint64_t key, Match&& match) const {
        const NameIndex* index = index_.load(std::memory_order_acquire);
        return index != nullptr ? index->Find(KeyHash(key), match) : nullptr;
    }

    // Whether the index has grown past what stays in the processor's cache
    // by itself (2^kPrefetchBits slots), so that Prefetch does something.
    [[nodiscard]] bool Large() const {
        const NameIndex* index = index_.load(std::memory_order_acquire);
        return index != nullptr && index->Bits() >= kPrefetchBits;
    }

    // Starts loading what a look-up of `key` reads: the index slot where
    // it begins (stage 0), the entry that slot names (1), that entry's text
    // (2). Each stage reads what the one before loaded.
    // An index of fewer than 2^kPrefetchBits slots stays in the processor's
    // cache by itself, and nothing is done.
    void Prefetch(std::uint64_t key, int stage) const {
        const NameIndex* index = index_.load(std::memory_order_acquire);
        if (index == nullptr || index->Bits() < kPrefetchBits)
            return;
        if (stage == 0) {
            index->Prefetch(KeyHash(key));
        } else if (const NameNode* e = index->HomeEntry(KeyHash(key))) {
            if (stage == 1)
                __builtin_prefetch(e);
            else
                __builtin_prefetch(e->text);
        }
    }

    // The text of the entry that `match` accepts; if there is none yet, a new
    // entry takes the key (`fill` writes it and returns false when it cannot)
    // and a copy of `text`. When no entry can be allocated the failure is
    // reported and a copy of `text` is returned without caching it.
    template <typename Match, typename Fill>
    std::string_view Insert(std::uint64_t key, Match&& match, Fill&& fill, std::string_view text) {
        std::lock_guard lock(mutex_);
        const std::uint64_t hash = KeyHash(key);
        if (const NameIndex* index = index_.load(std::memory_order_relaxed))
            if (const NameNode* e = index->Find(hash, match))
                return {e->text, e->textLength};
        NameNode* e = RoomForOne() ? NewEntry() : nullptr;
        if (e == nullptr) {
            ReportFormatFailure(kind_.failText, kind_.failTitle);
            return CopyText(text, allocate_);
        }
        if (!fill(*e, allocate_)) {
            ReportFormatFailure(kind_.failText, kind_.failTitle);
            spare_ = e;
            return CopyText(text, allocate_);
        }
        std::string_view copy = CopyText(text, allocate_);
        e->hash = hash;
        e->text = copy.data();
        e->textLength = static_cast<std::uint32_t>(copy.size());
        e->ownsText = copy.data() != EmptyText();
        Publish(e);
        return copy;
    }

    [[nodiscard]] const CacheAllocator& Allocator() const { return allocate_; }

private:
    static const char* EmptyText();
    // A zero-filled entry whose address the index can hold, or nullptr.
    NameNode* NewEntry();
    // Whether the index can take one more entry, growing it first when it
    // would be more than half full.
    bool RoomForOne();
    // Adds `e` to the index (RoomForOne said yes).
    void Publish(NameNode* e) { index_.load(std::memory_order_relaxed)->Add(e->hash, e); }

    NameCacheKind kind_;
    CacheAllocator allocate_;
    std::mutex mutex_;
    NameNode* block_ = nullptr;
    std::size_t blockUsed_ = kNameBlockEntries;
    NameNode* single_ = nullptr; // the last entry allocated alone
    NameNode* spare_ = nullptr;  // an allocated entry left unused
    std::atomic<NameIndex*> index_{nullptr};
};

} // namespace quillet::decode_detail
