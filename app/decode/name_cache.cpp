#include "app/decode/name_cache.h"

#include "app/decode/format_failure.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace quillet {
namespace {

std::atomic<FormatFailureReporter> g_reporter{nullptr};

void* SystemCalloc(std::size_t count, std::size_t size) {
    return std::calloc(count, size);
}

} // namespace

void SetFormatFailureReporter(FormatFailureReporter reporter) {
    g_reporter.store(reporter, std::memory_order_release);
}

namespace decode_detail {

void ReportFormatFailure(std::string_view text, std::string_view title) {
    if (FormatFailureReporter r = g_reporter.load(std::memory_order_acquire))
        r(text, title);
}

std::string_view CopyText(std::string_view text, CacheAllocator allocate) {
    auto* copy = static_cast<char*>(allocate(text.size() + 1, 1));
    if (copy == nullptr)
        return "";
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return {copy, text.size()};
}

NameCache::NameCache(NameCacheKind kind, CacheAllocator allocate)
    : kind_(kind), allocate_(allocate != nullptr ? allocate : &SystemCalloc) {}

NameNode* NameCache::NewEntry() {
    if (spare_ != nullptr)
        return std::exchange(spare_, nullptr);
    void* memory = nullptr;
    if (!kind_.blocks) {
        memory = allocate_(1, sizeof(NameNode));
        return memory != nullptr ? new (memory) NameNode : nullptr;
    }
    if (blockUsed_ == kNameBlockEntries) {
        memory = allocate_(kNameBlockEntries, sizeof(NameNode));
        if (memory == nullptr)
            return nullptr;
        block_ = static_cast<NameNode*>(memory);
        for (std::size_t i = 0; i < kNameBlockEntries; ++i)
            new (block_ + i) NameNode;
        blockUsed_ = 0;
    }
    return block_ + blockUsed_++;
}

} // namespace decode_detail
} // namespace quillet
