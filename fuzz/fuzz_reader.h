#pragma once

// How the fuzzers that play a sequence of steps read their input: bytes and
// little-endian words taken from the front, zeros once it is used up.

#include <cstddef>
#include <cstdint>

namespace quillet::fuzz {

class FuzzReader {
public:
    FuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return position_ >= size_; }
    std::uint8_t U8() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return U16() | (static_cast<std::uint32_t>(U16()) << 16); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace quillet::fuzz
