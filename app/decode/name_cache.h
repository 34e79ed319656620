#pragma once

// The tables behind every cached text: entries that live until the cache is
// destroyed, found through a NameIndex that grows with them (twice the slots
// whenever it would be more than half full), so a look-up costs about one
// slot and one entry however many keys the cache holds. An entry is one
// processor cache line and holds its text when the text is short (every
// number and address text is), so a look-up that misses the processor's
// cache waits for memory twice: the index slot, then the entry.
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

// Entries come in blocks: the first of 64 entries, each next one twice the
// one before, up to kLargestBlockEntries (8 MiB, on huge pages).
inline constexpr std::size_t kNameBlockEntries = 64;
inline constexpr std::size_t kLargestBlockEntries = std::size_t{1} << 17;
// Texts shorter than this live in the entry itself.
inline constexpr std::size_t kInlineTextBytes = 24;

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

// calloc (with the huge-page hint for large blocks) and free.
CacheAllocator SystemCacheAllocator();

// One cache entry: one processor cache line (blocks are aligned to it).
struct alignas(64) NameNode {
    std::uint64_t hash = 0;               // KeyHash of the key the cache was given
    const std::uint8_t* bytes = nullptr;  // byte-string keys (heap copy)
    std::uint32_t key = 0;                // IPv4 value, Ethernet type or port
    std::uint32_t byteCount = 0;          // byte-string keys
    std::uint16_t w0 = 0, w1 = 0, w2 = 0; // Ethernet and byte-string keys
    std::uint32_t textLength = 0;
    // The NUL-terminated text: here when shorter than kInlineTextBytes, else
    // a heap copy. A text whose copy failed is the empty text here.
    union {
        char shortText[kInlineTextBytes] = {};
        const char* longText;
    };

    [[nodiscard]] bool TextOnHeap() const { return textLength >= kInlineTextBytes; }
    [[nodiscard]] std::string_view Text() const {
        return {TextOnHeap() ? longText : shortText, textLength};
    }
};
static_assert(sizeof(NameNode) == 64);

// What a table reports when it cannot get an entry.
struct NameCacheKind {
    std::string_view failText; // message when an entry cannot be allocated
    std::string_view failTitle;
};

inline constexpr NameCacheKind kEthernetCacheKind{"lookup_emem: calloc", "Quillet"};
inline constexpr NameCacheKind kByteStringCacheKind{"lookup_bytestring: calloc", "Error"};
// The tables keyed by a number (IPv4 addresses, Ethernet types, ports).
inline constexpr NameCacheKind kNumberCacheKind{"newhnamemem: calloc", "Quillet"};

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
    // it begins (stage 0), or the entry that slot names (1, reading the slot
    // that stage 0 loaded a little before). The text is in the entry unless
    // it is long. An index of fewer than 2^kPrefetchBits slots stays in the
    // processor's cache by itself, and nothing is done.
    void Prefetch(std::uint64_t key, int stage) const {
        const NameIndex* index = index_.load(std::memory_order_acquire);
        if (index == nullptr || index->Bits() < kPrefetchBits)
            return;
        if (stage == 0)
            index->Prefetch(KeyHash(key));
        else
            index->PrefetchEntry(KeyHash(key));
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
                return e->Text();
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
        e->hash = hash;
        StoreText(*e, text);
        Publish(e);
        return e->Text();
    }

    [[nodiscard]] const CacheAllocator& Allocator() const { return allocate_; }

private:
    // Where a block of entries starts: its allocation and the block before.
    struct BlockHeader {
        void* memory = nullptr;
        BlockHeader* older = nullptr;
    };

    // A zero-filled entry whose address the index can hold, or nullptr.
    NameNode* NewEntry();
    // Puts `text` into `e`: in place when short, else a heap copy (the
    // empty text when the copy cannot be had).
    void StoreText(NameNode& e, std::string_view text);
    // Whether the index can take one more entry, growing it first when it
    // would be more than half full.
    bool RoomForOne();
    // Adds `e` to the index (RoomForOne said yes).
    void Publish(NameNode* e) { index_.load(std::memory_order_relaxed)->Add(e->hash, e); }

    NameCacheKind kind_;
    CacheAllocator allocate_;
    std::mutex mutex_;
    // The newest block: its header (the newest of a chain through every
    // block, which also keeps the entries reachable as plain pointers: the
    // index holds them only as tagged addresses), its entries and how many
    // of them are used.
    BlockHeader* blocks_ = nullptr;
    NameNode* block_ = nullptr;
    std::size_t blockEntries_ = 0;
    std::size_t blockUsed_ = 0;
    NameNode* spare_ = nullptr; // an allocated entry left unused
    std::atomic<NameIndex*> index_{nullptr};
};

} // namespace quillet::decode_detail
