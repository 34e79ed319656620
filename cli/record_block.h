#pragma once

// A block of records on its way from the capture thread to the printing:
// bytes that grow without being zeroed first, since each piece is written by
// a copy right after it is added (a zeroed vector cost the capture thread a
// second pass over every record).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace quillet::cli {

class RecordBlock {
public:
    // Room for `count` more bytes at the end, returned for writing; the
    // block keeps its earlier bytes.
    std::uint8_t* Grow(std::size_t count) {
        if (capacity_ - size_ < count)
            Reserve(size_ + std::max(count, size_));
        std::uint8_t* at = bytes_.get() + size_;
        size_ += count;
        return at;
    }
    void Append(std::span<const std::uint8_t> bytes) {
        if (!bytes.empty())
            std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
    }
    void Reserve(std::size_t capacity) {
        if (capacity <= capacity_)
            return;
        auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (size_ != 0)
            std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }
    // Empty, keeping the storage.
    void Clear() { size_ = 0; }
    void Swap(RecordBlock& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] bool Empty() const { return size_ == 0; }
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace quillet::cli
