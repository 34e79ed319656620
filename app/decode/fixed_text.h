#pragma once

// A text built in a fixed buffer without allocating, for the list row that
// the capture thread makes for every packet. What does not fit is cut.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillet::decode_detail {

template <std::size_t Capacity>
class FixedText {
public:
    FixedText& operator<<(std::string_view text) {
        std::size_t n = text.size() < Capacity - size_ ? text.size() : Capacity - size_;
        std::memcpy(buffer_ + size_, text.data(), n);
        size_ += n;
        return *this;
    }
    FixedText& operator<<(std::uint32_t value) {
        char digits[10];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        return *this << std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    [[nodiscard]] std::string_view View() const { return {buffer_, size_}; }

private:
    char buffer_[Capacity];
    std::size_t size_ = 0;
};

} // namespace quillet::decode_detail
