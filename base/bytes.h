#pragma once

// Explicit little-endian and big-endian loads and stores over byte buffers.
// Every wire and file field goes through these; nothing casts a buffer to a struct.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillet {

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(LoadLe32(p)) |
           (static_cast<std::uint64_t>(LoadLe32(p + 4)) << 32);
}
inline std::uint16_t LoadBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t LoadBe32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreLe64(std::uint8_t* p, std::uint64_t v) {
    StoreLe32(p, static_cast<std::uint32_t>(v));
    StoreLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void StoreBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void StoreBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// A bounds-checked view over received bytes. Every read names its offset and
// fails (std::nullopt) instead of reading at or past the end of the view.
class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteView(std::span<const std::uint8_t> bytes)
        : data_(bytes.data()), size_(bytes.size()) {}

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] const std::uint8_t* data() const { return data_; }
    [[nodiscard]] bool Has(std::size_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    [[nodiscard]] std::optional<std::uint8_t> U8(std::size_t offset) const {
        if (!Has(offset, 1))
            return std::nullopt;
        return data_[offset];
    }
    [[nodiscard]] std::optional<std::uint16_t> Be16(std::size_t offset) const {
        if (!Has(offset, 2))
            return std::nullopt;
        return LoadBe16(data_ + offset);
    }
    [[nodiscard]] std::optional<std::uint32_t> Be32(std::size_t offset) const {
        if (!Has(offset, 4))
            return std::nullopt;
        return LoadBe32(data_ + offset);
    }
    [[nodiscard]] std::optional<std::uint16_t> Le16(std::size_t offset) const {
        if (!Has(offset, 2))
            return std::nullopt;
        return LoadLe16(data_ + offset);
    }
    [[nodiscard]] std::optional<std::uint32_t> Le32(std::size_t offset) const {
        if (!Has(offset, 4))
            return std::nullopt;
        return LoadLe32(data_ + offset);
    }
    // The bytes from `offset` on (empty when `offset` is past the end).
    [[nodiscard]] ByteView From(std::size_t offset) const {
        if (offset >= size_)
            return {};
        return ByteView(data_ + offset, size_ - offset);
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quillet
