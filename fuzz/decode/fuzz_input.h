#pragma once

// How the decoder fuzzers read their input: a captured length and a wire
// length (little-endian, 4 bytes each), then the frame bytes. The lengths are
// arbitrary, so they may claim more or fewer bytes than the frame holds.

#include "app/decode/host_name_resolver.h"
#include "abi/capture_record.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillet::fuzz {

struct FuzzFrame {
    CaptureRecordHeader header;
    ByteView bytes;
};

inline std::optional<FuzzFrame> ReadFuzzFrame(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return std::nullopt;
    FuzzFrame f;
    f.header.capturedLength = LoadLe32(data);
    f.header.wireLength = LoadLe32(data + 4);
    f.bytes = ByteView(data + 8, size - 8);
    return f;
}

// No fuzz run may reach a real name server: names come from the address.
inline std::optional<std::string> FuzzResolver(const std::uint8_t* a) {
    if ((a[3] & 1) == 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(a), 4) + ".fuzz";
}

} // namespace quillet::fuzz
