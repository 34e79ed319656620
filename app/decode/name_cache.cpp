#include "app/decode/name_cache.h"

#include "app/decode/format_failure.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace quillet {
namespace {

std::atomic<FormatFailureReporter> g_reporter{nullptr};

void* SystemCalloc(std::size_t count, std::size_t size) {
    return std::calloc(count, size);
}
void SystemFree(void* memory) {
    std::free(memory);
}

constexpr char kEmptyText[] = "";
constexpr std::size_t kSummaryBytes =
    decode_detail::kNameCacheBuckets * sizeof(decode_detail::BucketSummary);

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
    : kind_(kind), allocate_(allocate.allocate != nullptr ? allocate : SystemCacheAllocator()),
      // Not through `allocate`: the summaries only speed look-ups up, and a
      // cache without them works the same.
      summaryMemory_(std::calloc(1, kSummaryBytes + alignof(BucketSummary))) {
    if (summaryMemory_ != nullptr) {
        void* at = summaryMemory_;
        std::size_t space = kSummaryBytes + alignof(BucketSummary);
        summaries_ = static_cast<BucketSummary*>(
            std::align(alignof(BucketSummary), kSummaryBytes, at, space));
    }
}

const char* NameCache::EmptyText() {
    return kEmptyText;
}

NameCache::~NameCache() {
    std::free(summaryMemory_);
    for (NameNode& head : heads_) {
        NameNode* n = &head;
        while (n != nullptr) {
            NameNode* next = n->next.load(std::memory_order_relaxed);
            if (n->ownsText)
                allocate_.release(const_cast<char*>(n->text));
            if (n->bytes != nullptr)
                allocate_.release(const_cast<std::uint8_t*>(n->bytes));
            if (n != &head && !kind_.blocks)
                allocate_.release(n);
            n = next;
        }
    }
    if (spare_ != nullptr && !kind_.blocks)
        allocate_.release(spare_);
    while (block_ != nullptr)
        allocate_.release(std::exchange(block_, block_->nextBlock));
}

NameNode* NameCache::NewEntry() {
    if (spare_ != nullptr)
        return std::exchange(spare_, nullptr);
    void* memory = nullptr;
    if (!kind_.blocks) {
        memory = allocate_.allocate(1, sizeof(NameNode));
        return memory != nullptr ? new (memory) NameNode : nullptr;
    }
    if (blockUsed_ == kNameBlockEntries) {
        memory = allocate_.allocate(kNameBlockEntries, sizeof(NameNode));
        if (memory == nullptr)
            return nullptr;
        auto* block = static_cast<NameNode*>(memory);
        for (std::size_t i = 0; i < kNameBlockEntries; ++i)
            new (block + i) NameNode;
        block->nextBlock = block_;
        block_ = block;
        blockUsed_ = 0;
    }
    return block_ + blockUsed_++;
}

} // namespace decode_detail
} // namespace quillet
