#pragma once

// Registry value types and the byte forms of their data.
//
// Data are kept as raw bytes exactly as set. Texts are UTF-16 little-endian:
// REG_SZ with its terminator, REG_MULTI_SZ as terminated strings followed by
// one more terminator; REG_DWORD is a little-endian 32-bit value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::registry {

enum class ValueType : std::uint32_t {
    None = 0,
    Sz = 1,       // REG_SZ
    ExpandSz = 2, // REG_EXPAND_SZ
    Binary = 3,   // REG_BINARY
    Dword = 4,    // REG_DWORD
    MultiSz = 7,  // REG_MULTI_SZ
};

struct RegistryValue {
    std::u16string name;
    ValueType type = ValueType::None;
    std::vector<std::uint8_t> data;
};

// Byte forms for setting values.
[[nodiscard]] std::vector<std::uint8_t> SzBytes(std::u16string_view text);
[[nodiscard]] std::vector<std::uint8_t> MultiSzBytes(std::span<const std::u16string> texts);
[[nodiscard]] std::vector<std::uint8_t> DwordBytes(std::uint32_t value);

// Readings of stored data; nothing when the bytes do not have the form.
// A REG_SZ is read up to its first terminator (or its end, when it has none;
// an odd last byte is ignored).
[[nodiscard]] std::u16string SzText(std::span<const std::uint8_t> data);
// The strings of a REG_MULTI_SZ, up to the empty string that ends the list.
[[nodiscard]] std::vector<std::u16string> MultiSzTexts(std::span<const std::uint8_t> data);
// A REG_DWORD needs exactly 4 bytes.
[[nodiscard]] std::optional<std::uint32_t> DwordValue(std::span<const std::uint8_t> data);

} // namespace quillet::registry
