#pragma once

// A command-line number of the benches' tools: the whole text in decimal, or nothing.

#include <charconv>
#include <cstring>
#include <optional>

namespace quillet::bench {

template <typename T>
std::optional<T> NumberArgument(const char* text) {
    T v{};
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || p != end || p == text)
        return std::nullopt;
    return v;
}

} // namespace quillet::bench
