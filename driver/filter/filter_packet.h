#pragma once

// The two views of a frame that the filter machine loads from: one buffer, or
// a header part followed by a second part elsewhere in memory. Offsets are
// 64-bit so that X + k can never wrap into the buffer. Callers check Has()
// before every load.
//
// The buffer length is kept as `Length`: the checking interpreter runs
// fastest with a 32-bit length, the prepared form with a 64-bit one (its
// bounds checks then compare without widening first).

#include "base/bytes.h"

#include <cstdint>

namespace quillet::driver::detail {

inline constexpr std::uint32_t kScratchWords = 16;

// A frame in one buffer.
template <typename Length>
class BasicContiguousPacket {
public:
    BasicContiguousPacket(const std::uint8_t* data, std::uint32_t length)
        : data_(data), length_(length) {}

    // True when `size` bytes at `offset` lie inside the buffer. The offset is
    // 64-bit so that X + k never wraps into the buffer.
    [[nodiscard]] bool Has(std::uint64_t offset, std::uint32_t size) const {
        return offset + size <= length_;
    }
    // True when the buffer holds at least `end` bytes.
    [[nodiscard]] bool Reaches(std::uint32_t end) const { return end <= length_; }
    [[nodiscard]] std::uint32_t Word(std::uint64_t offset) const {
        return LoadBe32(data_ + offset);
    }
    [[nodiscard]] std::uint32_t Half(std::uint64_t offset) const {
        return LoadBe16(data_ + offset);
    }
    [[nodiscard]] std::uint32_t Byte(std::uint64_t offset) const { return data_[offset]; }

private:
    const std::uint8_t* data_;
    Length length_;
};

// A frame as a header part followed by a second part somewhere else in memory.
template <typename Length>
class BasicTwoPartPacket {
public:
    BasicTwoPartPacket(const std::uint8_t* header, std::uint32_t headerLength,
                       const std::uint8_t* rest, std::uint32_t length)
        : header_(header), headerLength_(headerLength), rest_(rest), length_(length) {}

    [[nodiscard]] bool Has(std::uint64_t offset, std::uint32_t size) const {
        return offset + size <= length_;
    }
    [[nodiscard]] bool Reaches(std::uint32_t end) const { return end <= length_; }
    [[nodiscard]] std::uint32_t Word(std::uint64_t offset) const {
        if (offset + 4 <= headerLength_)
            return LoadBe32(header_ + offset);
        if (offset >= headerLength_)
            return LoadBe32(rest_ + (offset - headerLength_));
        return (Byte(offset) << 24) | (Byte(offset + 1) << 16) | (Byte(offset + 2) << 8) |
               Byte(offset + 3);
    }
    [[nodiscard]] std::uint32_t Half(std::uint64_t offset) const {
        if (offset + 2 <= headerLength_)
            return LoadBe16(header_ + offset);
        if (offset >= headerLength_)
            return LoadBe16(rest_ + (offset - headerLength_));
        return (Byte(offset) << 8) | Byte(offset + 1);
    }
    [[nodiscard]] std::uint32_t Byte(std::uint64_t offset) const {
        return offset < headerLength_ ? header_[offset] : rest_[offset - headerLength_];
    }

private:
    const std::uint8_t* header_;
    std::uint32_t headerLength_;
    const std::uint8_t* rest_;
    Length length_;
};

using ContiguousPacket = BasicContiguousPacket<std::uint32_t>;
using TwoPartPacket = BasicTwoPartPacket<std::uint32_t>;
using WideContiguousPacket = BasicContiguousPacket<std::uint64_t>;
using WideTwoPartPacket = BasicTwoPartPacket<std::uint64_t>;

} // namespace quillet::driver::detail
