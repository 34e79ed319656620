#pragma once

// The hash table behind every cached text: 4096 buckets whose head entries
// live in the table, each chain ending in an empty entry (empty link) that the
// next new key takes over.
//
// Readers walk a chain without a lock: an entry's key and text are written
// before its link is published (release), and a reader looks at an entry's key
// only after it has seen the entry's link (acquire). Writers serialise on the
// table's mutex and walk the chain again before they add, so a key is added
// once and its first text is the one every thread sees afterwards.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace quillet::decode_detail {

inline constexpr std::size_t kNameCacheBuckets = 4096;
inline constexpr std::size_t kNameBlockEntries = 64;

inline constexpr std::uint64_t kKeyMultiplier = 0x9e3779b97f4a7c15ull;

// The bucket of a key: the top 12 bits of the key times 2^64 divided by the
// golden ratio. Every bit of the key moves the index, so keys that differ only
// in a few bytes (the hosts of one subnet, whose IPv4 keys share their low
// bits, or the stations of one vendor) spread over all buckets, and a chain
// holds about count / 4096 entries whatever the keys look like.
constexpr std::size_t BucketIndex(std::uint64_t key) {
    return static_cast<std::size_t>((key * kKeyMultiplier) >> 52);
}

// The next 16 bits of the same product: entries of one bucket nearly always
// have different tags, so a look-up compares tags and visits one entry.
constexpr std::uint16_t KeyTag(std::uint64_t key) {
    return static_cast<std::uint16_t>((key * kKeyMultiplier) >> 36);
}

// The first entries of a chain, in chain order, with their tags side by side:
// walking a chain of many hosts costs one cache line instead of a line an
// entry. `count` is read and written through std::atomic_ref; the memory is
// zero-filled, which is an empty summary.
inline constexpr std::uint32_t kSummaryEntries = 16;
struct alignas(64) BucketSummary {
    std::uint32_t count;
    std::uint16_t tags[kSummaryEntries]; // with the count in the first cache line
    const struct NameNode* entries[kSummaryEntries];
};

// Where a cache gets its memory: `allocate` is calloc-like (count elements of
// size bytes, zero-filled, or nullptr), `release` gives it back.
struct CacheAllocator {
    void* (*allocate)(std::size_t count, std::size_t size) = nullptr;
    void (*release)(void* memory) = nullptr;
};

// calloc and free.
CacheAllocator SystemCacheAllocator();

struct NameNode {
    std::uint32_t key = 0;                // IPv4 value, Ethernet type or port
    std::uint16_t w0 = 0, w1 = 0, w2 = 0; // Ethernet and byte-string keys
    std::uint32_t byteCount = 0;          // byte-string keys
    const std::uint8_t* bytes = nullptr;  // byte-string keys (heap copy)
    const char* text = nullptr;           // heap copy, NUL-terminated
    std::uint32_t textLength = 0;
    bool ownsText = false;         // false: text is the static ""
    NameNode* nextBlock = nullptr; // first entry of a block: the block before
    std::atomic<NameNode*> next{nullptr};
};

// How a table gets the empty entries that end its chains, and what it reports
// when it cannot.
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

    // The entry of the chain of `key` (BucketIndex) that `match` accepts, or
    // nullptr. Lock-free.
    template <typename Match>
    [[nodiscard]] const NameNode* Find(std::uint64_t key, Match&& match) const {
        const std::size_t index = BucketIndex(key);
        const NameNode* e = &heads_[index];
        if (summaries_ != nullptr) {
            const BucketSummary& s = summaries_[index];
            const std::uint16_t tag = KeyTag(key);
            const std::uint32_t n =
                std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(s.count))
                    .load(std::memory_order_acquire);
            for (std::uint32_t i = 0; i < n; ++i) {
                if (s.tags[i] == tag && match(*s.entries[i]))
                    return s.entries[i];
            }
            if (n < kSummaryEntries)
                return nullptr; // the summary holds the whole chain
            // A longer chain goes on after the last entry summarised.
            e = s.entries[kSummaryEntries - 1]->next.load(std::memory_order_acquire);
        }
        for (;;) {
            const NameNode* n = e->next.load(std::memory_order_acquire);
            if (n == nullptr)
                return nullptr;
            if (match(*e))
                return e;
            e = n;
        }
    }

    // The text of the entry that `match` accepts; if there is none yet, the
    // chain's end entry takes the key (`fill` writes it and returns false when
    // it cannot) and a copy of `text`. When no entry can be allocated the
    // failure is reported and a copy of `text` is returned without caching it.
    template <typename Match, typename Fill>
    std::string_view Insert(std::uint64_t key, Match&& match, Fill&& fill, std::string_view text) {
        std::lock_guard lock(mutex_);
        const std::size_t index = BucketIndex(key);
        NameNode* e = &heads_[index];
        for (;;) {
            NameNode* n = e->next.load(std::memory_order_relaxed);
            if (n == nullptr)
                break;
            if (match(*e))
                return {e->text, e->textLength};
            e = n;
        }
        NameNode* empty = NewEntry();
        if (empty == nullptr) {
            ReportFormatFailure(kind_.failText, kind_.failTitle);
            return CopyText(text, allocate_);
        }
        if (!fill(*e, allocate_)) {
            ReportFormatFailure(kind_.failText, kind_.failTitle);
            spare_ = empty;
            return CopyText(text, allocate_);
        }
        std::string_view copy = CopyText(text, allocate_);
        e->text = copy.data();
        e->textLength = static_cast<std::uint32_t>(copy.size());
        e->ownsText = copy.data() != EmptyText();
        e->next.store(empty, std::memory_order_release);
        if (summaries_ != nullptr) {
            BucketSummary& s = summaries_[index];
            std::atomic_ref<std::uint32_t> count(s.count);
            const std::uint32_t n = count.load(std::memory_order_relaxed);
            if (n < kSummaryEntries) {
                s.tags[n] = KeyTag(key);
                s.entries[n] = e;
                count.store(n + 1, std::memory_order_release);
            }
        }
        return copy;
    }

    [[nodiscard]] const CacheAllocator& allocator() const { return allocate_; }

private:
    static const char* EmptyText();
    NameNode* NewEntry();

    NameCacheKind kind_;
    CacheAllocator allocate_;
    std::mutex mutex_;
    NameNode* block_ = nullptr;
    std::size_t blockUsed_ = kNameBlockEntries;
    NameNode* spare_ = nullptr; // an allocated entry that a failed fill left unused
    std::array<NameNode, kNameCacheBuckets> heads_{};
    // kNameCacheBuckets summaries, or nullptr when they could not be had:
    // chains are walked then. They live in zero-filled memory from calloc (a
    // block this large is mapped fresh, so untouched buckets cost nothing),
    // aligned to cache lines within it.
    void* summaryMemory_ = nullptr;
    BucketSummary* summaries_ = nullptr;
};

} // namespace quillet::decode_detail
