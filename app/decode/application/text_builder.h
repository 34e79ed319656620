#pragma once

// A line built in a fixed buffer without allocating: the Info column's line
// and the detail lines of the application protocols. What does not fit is
// cut; `cut()` says so.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillet::app_detail {

class TextSink {
public:
    TextSink(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Inline: the lines are built of many short pieces, most of them
    // literals, whose copy the compiler then makes in a few moves (the text
    // that does not fit goes apart, so that the copy here keeps the
    // literal's length).
    TextSink& Add(std::string_view text) {
        if (text.size() > capacity_ - size_)
            return AddCut(text);
        if (!text.empty())
            std::memcpy(buffer_ + size_, text.data(), text.size());
        size_ += text.size();
        return *this;
    }
    TextSink& Add(char c) {
        if (size_ == capacity_)
            cut_ = true;
        else
            buffer_[size_++] = c;
        return *this;
    }
    // Inline for the one- and two-digit numbers most fields hold.
    TextSink& Decimal(std::uint64_t value) {
        if (value < 10)
            return Add(static_cast<char>('0' + value));
        if (value < 100 && capacity_ - size_ >= 2) {
            buffer_[size_] = static_cast<char>('0' + value / 10);
            buffer_[size_ + 1] = static_cast<char>('0' + value % 10);
            size_ += 2;
            return *this;
        }
        return LongDecimal(value);
    }
    TextSink& SignedDecimal(std::int64_t value);
    // `digits` lower-case hexadecimal digits at least (more when the value needs them).
    TextSink& Hex(std::uint64_t value, int digits = 1);
    // Every byte as two lower-case hexadecimal digits, nothing between them.
    TextSink& HexBytes(const std::uint8_t* bytes, std::size_t count);
    TextSink& IPv4(const std::uint8_t* address);
    // RFC 5952's canonical text (app/decode/ipv6_text.h).
    TextSink& IPv6(const std::uint8_t* address);
    // Each byte without its leading zero nibble, joined with ":" ("0:a:95:9d:68:16").
    TextSink& HardwareAddress(const std::uint8_t* address, std::size_t count);
    // Printable ASCII as it is, every other byte (and the backslash) as "\xHH".
    TextSink& Escaped(const std::uint8_t* bytes, std::size_t count);

    [[nodiscard]] std::string_view View() const { return {buffer_, size_}; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool Cut() const { return cut_; }
    void Clear() {
        size_ = 0;
        cut_ = false;
    }

private:
    TextSink& AddCut(std::string_view text);
    TextSink& LongDecimal(std::uint64_t value);

    char* buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
    bool cut_ = false;
};

template <std::size_t Capacity>
class FixedLine : public TextSink {
public:
    FixedLine() : TextSink(storage_, Capacity) {}

private:
    char storage_[Capacity];
};

} // namespace quillet::app_detail
