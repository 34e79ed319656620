#include "app/decode/application/text_builder.h"

#include "app/decode/ipv6_text.h"

#include <charconv>

namespace quillet::app_detail {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

TextSink& TextSink::AddCut(std::string_view text) {
    const std::size_t room = capacity_ - size_;
    std::memcpy(buffer_ + size_, text.data(), room);
    size_ = capacity_;
    cut_ = true;
    return *this;
}

TextSink& TextSink::LongDecimal(std::uint64_t value) {
    char digits[20];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Add(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

TextSink& TextSink::SignedDecimal(std::int64_t value) {
    char digits[21];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Add(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

TextSink& TextSink::Hex(std::uint64_t value, int digits) {
    char text[16]{};
    int n = 0;
    do {
        text[15 - n] = kHexDigits[value & 0xf];
        value >>= 4;
        ++n;
    } while ((value != 0 || n < digits) && n < 16);
    return Add(std::string_view(text + 16 - n, static_cast<std::size_t>(n)));
}

TextSink& TextSink::HexBytes(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        char pair[2] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0xf]};
        Add(std::string_view(pair, 2));
    }
    return *this;
}

TextSink& TextSink::IPv4(const std::uint8_t* address) {
    for (int i = 0; i < 4; ++i) {
        if (i != 0)
            Add('.');
        Decimal(address[i]);
    }
    return *this;
}

TextSink& TextSink::IPv6(const std::uint8_t* address) {
    char text[kIPv6TextSize];
    return Add(std::string_view(text, FormatIPv6(address, text)));
}

TextSink& TextSink::HardwareAddress(const std::uint8_t* address, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            Add(':');
        Hex(address[i]);
    }
    return *this;
}

TextSink& TextSink::Escaped(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b = bytes[i];
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            Add(static_cast<char>(b));
        } else {
            char escape[4] = {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 0xf]};
            Add(std::string_view(escape, 4));
        }
    }
    return *this;
}

} // namespace quillet::app_detail
