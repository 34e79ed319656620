#include "cli/fields/field_walk.h"

#include <cstring>

namespace quillet::cli::fields {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

std::size_t HardwareAddressText(const std::uint8_t* address, char* out) {
    char* p = out;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            *p++ = ':';
        *p++ = kHexDigits[address[i] >> 4];
        *p++ = kHexDigits[address[i] & 0xf];
    }
    return static_cast<std::size_t>(p - out);
}

std::size_t IPv4Text(const std::uint8_t* address, char* out) {
    char* p = out;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *p++ = '.';
        const unsigned v = address[i];
        if (v >= 100)
            *p++ = static_cast<char>('0' + v / 100);
        if (v >= 10)
            *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    }
    return static_cast<std::size_t>(p - out);
}

void ProtocolList::Add(std::string_view layer) {
    const std::size_t needed = layer.size() + (length_ > 0 ? 1 : 0);
    if (length_ + needed > sizeof text_)
        return;
    if (length_ > 0)
        text_[length_++] = ':';
    std::memcpy(text_ + length_, layer.data(), layer.size());
    length_ += layer.size();
}

} // namespace quillet::cli::fields
