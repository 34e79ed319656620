#include "app/decode/name_cache.h"

#include "app/decode/cache_memory.h"
#include "app/decode/format_failure.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace quillet {
namespace {

std::atomic<FormatFailureReporter> g_reporter{nullptr};

void* SystemCalloc(std::size_t count, std::size_t size) {
    return decode_detail::ZeroedCacheMemory(count, size);
}
void SystemFree(void* memory) {
    std::free(memory);
}

constexpr char kEmptyText[] = "";

} // namespace

void SetFormatFailureReporter(FormatFailureReporter reporter) {
    g_reporter.store(reporter, std::memory_order_release);
}

namespace decode_detail {

void ReportFormatFailure(std::string_view text, std::string_view title) {
    if (FormatFailureReporter r = g_reporter.load(std::memory_order_acquire))
        r(text, title);
}

CacheAllocator SystemCacheAllocator() {
    return {&SystemCalloc, &SystemFree};
}

std::string_view CopyText(std::string_view text, const CacheAllocator& allocate) {
    auto* copy = static_cast<char*>(allocate.allocate(text.size() + 1, 1));
    if (copy == nullptr)
        return {kEmptyText, 0};
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return {copy, text.size()};
}

NameCache::NameCache(NameCacheKind kind, CacheAllocator allocate)
    : kind_(kind), allocate_(allocate.allocate != nullptr ? allocate : SystemCacheAllocator()) {}

NameCache::~NameCache() {
    NameIndex* index = index_.load(std::memory_order_relaxed);
    if (index != nullptr) {
        index->ForEach([this](const NameNode& e) {
            if (e.TextOnHeap())
                allocate_.release(const_cast<char*>(e.longText));
            if (e.bytes != nullptr)
                allocate_.release(const_cast<std::uint8_t*>(e.bytes));
        });
        NameIndex::Destroy(index);
    }
    // The spare entry too: it is in one of the blocks.
    while (blocks_ != nullptr)
        allocate_.release(std::exchange(blocks_, blocks_->older)->memory);
}

void NameCache::StoreText(NameNode& e, std::string_view text) {
    if (text.size() < kInlineTextBytes) {
        std::memcpy(e.shortText, text.data(), text.size());
        e.shortText[text.size()] = '\0';
        e.textLength = static_cast<std::uint32_t>(text.size());
        return;
    }
    const std::string_view copy = CopyText(text, allocate_);
    if (copy.empty()) {
        e.shortText[0] = '\0';
        e.textLength = 0;
        return;
    }
    e.longText = copy.data();
    e.textLength = static_cast<std::uint32_t>(copy.size());
}

bool NameCache::RoomForOne() {
    NameIndex* index = index_.load(std::memory_order_relaxed);
    if (index == nullptr) {
        index = NameIndex::Create(kFirstIndexBits);
        if (index == nullptr)
            return false;
        index_.store(index, std::memory_order_release);
        return true;
    }
    const std::size_t count = index->Count() + 1;
    if (index->Holds(count))
        return true;
    if (NameIndex* grown = index->Grown(index->Bits() + 1)) {
        index_.store(grown, std::memory_order_release);
        return true;
    }
    // No larger table: the old one goes on filling, a little slower.
    return index->CanHold(count);
}

NameNode* NameCache::NewEntry() {
    if (spare_ != nullptr)
        return std::exchange(spare_, nullptr);
    if (blockUsed_ == blockEntries_) {
        const std::size_t entries = blockEntries_ == 0
                                        ? kNameBlockEntries
                                        : std::min(2 * blockEntries_, kLargestBlockEntries);
        // One entry more for the header and one for the alignment to a
        // cache line (the allocator promises less).
        void* memory = allocate_.allocate(entries + 2, sizeof(NameNode));
        if (memory == nullptr)
            return nullptr;
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        auto* first = reinterpret_cast<NameNode*>((address + alignof(NameNode) - 1) &
                                                  ~std::uintptr_t{alignof(NameNode) - 1});
        static_assert(sizeof(BlockHeader) <= sizeof(NameNode));
        auto* header = new (static_cast<void*>(first)) BlockHeader{memory, blocks_};
        blocks_ = header;
        block_ = first + 1;
        blockEntries_ = entries;
        blockUsed_ = 0;
    }
    // Made when handed out, so that the pages of a large block are touched
    // only as it fills.
    NameNode* e = new (block_ + blockUsed_++) NameNode;
    if (!NameIndex::Fits(e)) {
        spare_ = e; // freed with its block
        return nullptr;
    }
    return e;
}

} // namespace decode_detail
} // namespace quillet
