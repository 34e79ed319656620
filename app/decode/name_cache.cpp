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

const char* NameCache::EmptyText() {
    return kEmptyText;
}

NameCache::~NameCache() {
    NameIndex* index = index_.load(std::memory_order_relaxed);
    if (index != nullptr) {
        index->ForEach([this](const NameNode& e) {
            if (e.ownsText)
                allocate_.release(const_cast<char*>(e.text));
            if (e.bytes != nullptr)
                allocate_.release(const_cast<std::uint8_t*>(e.bytes));
        });
        NameIndex::Destroy(index);
    }
    // The spare entry too: it is on one of the two chains.
    while (single_ != nullptr)
        allocate_.release(std::exchange(single_, single_->nextBlock));
    while (block_ != nullptr)
        allocate_.release(std::exchange(block_, block_->nextBlock));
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
    NameNode* e = nullptr;
    if (spare_ != nullptr) {
        e = std::exchange(spare_, nullptr);
    } else if (!kind_.blocks) {
        void* memory = allocate_.allocate(1, sizeof(NameNode));
        if (memory == nullptr)
            return nullptr;
        e = new (memory) NameNode;
        e->nextBlock = single_;
        single_ = e;
    } else {
        if (blockUsed_ == kNameBlockEntries) {
            void* memory = allocate_.allocate(kNameBlockEntries, sizeof(NameNode));
            if (memory == nullptr)
                return nullptr;
            auto* block = static_cast<NameNode*>(memory);
            for (std::size_t i = 0; i < kNameBlockEntries; ++i)
                new (block + i) NameNode;
            block->nextBlock = block_;
            block_ = block;
            blockUsed_ = 0;
        }
        e = block_ + blockUsed_++;
    }
    if (!NameIndex::Fits(e)) {
        spare_ = e; // freed with the cache
        return nullptr;
    }
    return e;
}

} // namespace decode_detail
} // namespace quillet
