#pragma once

// Byte strings for the application-protocol tests: messages written field by
// field, as they go on the wire.

#include "app/decode/application/application_layer.h"
#include "app/decode/detail_lines.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes Be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline Bytes Be24(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}
inline Bytes Be32(std::uint32_t v) {
    return Cat({Be16(static_cast<std::uint16_t>(v >> 16)), Be16(static_cast<std::uint16_t>(v))});
}
inline Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
inline Bytes Repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}
inline Bytes Prefix(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}
// A DNS name in wire form: labels, then the root (or whatever `end` holds, a pointer say).
inline Bytes Name(std::initializer_list<std::string_view> labels, Bytes end = {0}) {
    Bytes out;
    for (std::string_view l : labels) {
        out.push_back(static_cast<std::uint8_t>(l.size()));
        out.insert(out.end(), l.begin(), l.end());
    }
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

inline AppPayload Payload(AppTransport transport, std::uint16_t src, std::uint16_t dst,
                          const Bytes& bytes) {
    return {transport, src, dst, ByteView(bytes.data(), bytes.size())};
}
inline AppPayload Udp(std::uint16_t src, std::uint16_t dst, const Bytes& bytes) {
    return Payload(AppTransport::Udp, src, dst, bytes);
}
inline AppPayload Tcp(std::uint16_t src, std::uint16_t dst, const Bytes& bytes) {
    return Payload(AppTransport::Tcp, src, dst, bytes);
}

inline std::string Info(const AppPayload& app) {
    std::string info;
    AppendApplicationInfo(app, info);
    return info;
}
inline std::vector<std::string> Details(const AppPayload& app) {
    DetailLines lines;
    AppendApplicationDetails(app, lines);
    return lines.Lines();
}

} // namespace quillet::test
