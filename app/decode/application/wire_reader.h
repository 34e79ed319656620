#pragma once

// A cursor over received bytes for fields read one after the other. Every
// read checks the bytes that remain; the first read that does not fit makes
// the reader fail for good, and every later read yields 0, so a parser can
// read a run of fields and test ok() once.

#include "base/bytes.h"

#include <cstddef>
#include <cstdint>

namespace quillet::app_detail {

class WireReader {
public:
    explicit WireReader(ByteView bytes, std::size_t offset = 0) : bytes_(bytes), offset_(offset) {
        if (offset > bytes.size())
            ok_ = false;
    }

    [[nodiscard]] bool Ok() const { return ok_; }
    [[nodiscard]] std::size_t Offset() const { return offset_; }
    [[nodiscard]] std::size_t Remaining() const { return ok_ ? bytes_.size() - offset_ : 0; }

    std::uint8_t U8() { return Take(1) ? bytes_.data()[offset_ - 1] : 0; }
    std::uint16_t U16() { return Take(2) ? LoadBe16(bytes_.data() + offset_ - 2) : 0; }
    std::uint32_t U24() {
        if (!Take(3))
            return 0;
        const std::uint8_t* p = bytes_.data() + offset_ - 3;
        return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
               p[2];
    }
    std::uint32_t U32() { return Take(4) ? LoadBe32(bytes_.data() + offset_ - 4) : 0; }
    // A QUIC variable-length integer: the top two bits of the first byte give
    // its length, 1, 2, 4 or 8 bytes.
    std::uint64_t VarInt() {
        if (!ok_ || offset_ >= bytes_.size()) {
            ok_ = false;
            return 0;
        }
        std::size_t length = std::size_t{1} << (bytes_.data()[offset_] >> 6);
        if (!Take(length))
            return 0;
        const std::uint8_t* p = bytes_.data() + offset_ - length;
        std::uint64_t value = p[0] & 0x3f;
        for (std::size_t i = 1; i < length; ++i)
            value = (value << 8) | p[i];
        return value;
    }
    // The next `count` bytes as a view (empty and failed when they are not there).
    ByteView Bytes(std::size_t count) {
        if (!Take(count))
            return {};
        return ByteView(bytes_.data() + offset_ - count, count);
    }
    void Skip(std::size_t count) { Take(count); }

private:
    bool Take(std::size_t count) {
        if (!ok_ || !bytes_.Has(offset_, count)) {
            ok_ = false;
            return false;
        }
        offset_ += count;
        return true;
    }

    ByteView bytes_;
    std::size_t offset_;
    bool ok_ = true;
};

} // namespace quillet::app_detail
