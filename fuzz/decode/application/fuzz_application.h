#pragma once

// What every application-protocol fuzzer does with its payload: the Info
// line and the detail sections from the one parse, and the checks that hold
// for any input.

#include "app/decode/application/application_layer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet::fuzz {

inline bool Printable(const std::string& text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// Decodes `payload` as the transport and ports say; traps on a text with a
// byte outside printable ASCII, on an empty section for a recognised
// protocol, and on a protocol that the parse and the recogniser disagree on.
inline void DecodeApplication(AppTransport transport, std::uint16_t srcPort, std::uint16_t dstPort,
                              const std::uint8_t* data, std::size_t size) {
    AppPayload app{transport, srcPort, dstPort, ByteView(data, size)};
    static thread_local AppMessage message;
    static thread_local std::string info;
    static thread_local DetailLines lines;
    ParseApplication(app, message);
    if (message.protocol != RecogniseApplication(app))
        __builtin_trap();
    info.clear();
    lines.Clear();
    AppendApplicationInfo(message, info);
    AppendApplicationDetails(message, lines);
    if (!Printable(info) ||
        (message.protocol != AppProtocol::None && (info.empty() || lines.empty())))
        __builtin_trap();
    for (const std::string& line : lines)
        if (!Printable(line))
            __builtin_trap();
}

} // namespace quillet::fuzz
