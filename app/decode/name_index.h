#pragma once

// The index of a NameCache: an open-addressed table of 2^bits slots, each
// slot empty (0) or a cache entry's address with a 16-bit tag of its key's
// hash in the top bits. A key's probe starts at its home slot (the top bits
// of the hash) and goes on slot by slot to the first empty one. The cache
// keeps the table at most half full, so a look-up nearly always ends in the
// home slot's cache line and compares the one entry whose tag matches.
//
// Thread contract: one writer at a time (the cache's mutex) adds entries and
// never removes one; readers probe without a lock. The writer fills an entry
// before it publishes the slot (release) and a reader loads a slot with
// acquire before it looks at the entry. A full table is not grown in place:
// the writer builds a larger one, publishes it and keeps the old one alive
// until the cache is destroyed, so a reader still walking the old table
// reads valid memory and at worst misses an entry added after the switch
// (the cache then takes its mutex and finds it in the new table).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quillet::decode_detail {

struct NameNode;

inline constexpr std::uint64_t kKeyMultiplier = 0x9e3779b97f4a7c15ull;

// The key times 2^64 divided by the golden ratio: every bit of the key moves
// the top bits, so keys that differ only in a few bytes (the hosts of one
// subnet, whose IPv4 keys share their low bits, or the stations of one
// vendor) spread over the whole table.
constexpr std::uint64_t KeyHash(std::uint64_t key) {
    return key * kKeyMultiplier;
}

// The first slot a hash probes in a table of 2^bits slots.
constexpr std::size_t HomeSlot(std::uint64_t hash, unsigned bits) {
    return static_cast<std::size_t>(hash >> (64 - bits));
}

class NameIndex {
public:
    // A zero-filled table of 2^bits slots, or nullptr when it cannot be had.
    static NameIndex* Create(unsigned bits);
    // Frees `index` and every older table it keeps.
    static void Destroy(NameIndex* index);

    // The entry on the probe of `hash` that `match` accepts, or nullptr.
    // Lock-free.
    template <typename Match>
    [[nodiscard]] const NameNode* Find(std::uint64_t hash, Match&& match) const {
        const std::uint64_t tag = Tag(hash);
        for (std::size_t i = HomeSlot(hash, bits_);; i = (i + 1) & mask_) {
            const std::uint64_t slot = Load(i);
            if (slot == 0)
                return nullptr;
            if ((slot & kTagMask) == tag) {
                const NameNode* e = EntryOf(slot);
                if (match(*e))
                    return e;
            }
        }
    }

    // Starts loading the home slot of `hash` into the cache, so that a
    // look-up soon after does not wait for memory. Lock-free.
    void Prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_ + HomeSlot(hash, bits_)); }

    // Starts loading the home slot of `hash` for a write soon after.
    void PrefetchSlotForWrite(std::uint64_t hash) const {
        __builtin_prefetch(slots_ + HomeSlot(hash, bits_), 1);
    }

    // Starts loading the entry whose tag matches in the home slot of `hash`
    // (the slot loaded by Prefetch a little before). Lock-free.
    void PrefetchEntry(std::uint64_t hash) const {
        if (const NameNode* e = HomeEntry(hash))
            __builtin_prefetch(e);
    }

    // The entry whose tag matches in the home slot of `hash`, or nullptr
    // (a hint: its key may still differ). Lock-free.
    [[nodiscard]] const NameNode* HomeEntry(std::uint64_t hash) const {
        const std::uint64_t slot = Load(HomeSlot(hash, bits_));
        return slot != 0 && (slot & kTagMask) == Tag(hash) ? EntryOf(slot) : nullptr;
    }

    // Whether the address of `e` fits beside a tag (user-space addresses
    // take at most 48 bits on the machines this runs on).
    static bool Fits(const NameNode* e) {
        return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e)) & kTagMask) == 0;
    }

    // Writer only. Publishes `e` under `hash`; the caller has checked that
    // the entry is new, that it Fits and that CanHold(Count() + 1).
    void Add(std::uint64_t hash, const NameNode* e);

    // A table of 2^bits slots holding every entry of this one (each entry
    // carries its hash), keeping this one as its older table; nullptr when
    // it cannot be had. Writer only.
    [[nodiscard]] NameIndex* Grown(unsigned bits);

    [[nodiscard]] unsigned Bits() const { return bits_; }
    [[nodiscard]] std::size_t Count() const { return count_; }
    // Whether `count` entries keep the table at most half full.
    [[nodiscard]] bool Holds(std::size_t count) const { return count <= (mask_ + 1) / 2; }
    // Whether `count` entries still leave an eighth of the slots empty: the
    // limit when no larger table can be had.
    [[nodiscard]] bool CanHold(std::size_t count) const {
        return count <= (mask_ + 1) - (mask_ + 1) / 8;
    }

    // Calls `visit` with every entry (writer only, or with no writer left).
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (std::size_t i = 0; i <= mask_; ++i)
            if (const std::uint64_t slot = Load(i); slot != 0)
                visit(*EntryOf(slot));
    }

private:
    static constexpr int kTagShift = 48;
    static constexpr std::uint64_t kTagMask = 0xffffull << kTagShift;

    NameIndex(unsigned bits, std::uint64_t* slots)
        : bits_(bits), mask_((std::size_t{1} << bits) - 1), slots_(slots) {}

    // 16 bits of the hash below the ones a table of up to 2^32 slots uses
    // for the home slot, in the slot's top bits.
    static constexpr std::uint64_t Tag(std::uint64_t hash) {
        return ((hash >> 16) & 0xffff) << kTagShift;
    }
    static const NameNode* EntryOf(std::uint64_t slot) {
        return reinterpret_cast<const NameNode*>(static_cast<std::uintptr_t>(slot & ~kTagMask));
    }
    std::uint64_t Load(std::size_t i) const {
        return std::atomic_ref<std::uint64_t>(slots_[i]).load(std::memory_order_acquire);
    }

    unsigned bits_;
    std::size_t mask_;
    std::size_t count_ = 0;
    std::uint64_t* slots_; // zero-filled memory, read and written through atomic_ref
    NameIndex* older_ = nullptr;
};

} // namespace quillet::decode_detail
