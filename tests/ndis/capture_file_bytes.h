#pragma once

// Builds capture files in memory for the reader and replay tests.

#include "platform/base/bytes.h"
#include "tests/capfile/capture_file_builder.h" // MarkedFrame

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quillet::testing {

struct FileFrame {
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0; // microseconds or nanoseconds
    std::vector<std::uint8_t> bytes;
    std::uint32_t wireLength = 0; // 0: the captured length
};

// A file with `magic` written little-endian (0xD4C3B2A1 gives a big-endian file).
inline std::vector<std::uint8_t> CaptureFileBytes(const std::vector<FileFrame>& frames,
                                                  std::uint32_t magic = 0xA1B2C3D4,
                                                  std::uint32_t linkType = 1) {
    const bool big = magic == 0xD4C3B2A1 || magic == 0x4D3CB2A1;
    auto put32 = [&](std::vector<std::uint8_t>& out, std::uint32_t v) {
        std::uint8_t b[4];
        if (big)
            StoreBe32(b, v);
        else
            StoreLe32(b, v);
        out.insert(out.end(), b, b + 4);
    };
    auto put16 = [&](std::vector<std::uint8_t>& out, std::uint16_t v) {
        std::uint8_t b[2];
        if (big)
            StoreBe16(b, v);
        else
            StoreLe16(b, v);
        out.insert(out.end(), b, b + 2);
    };
    std::vector<std::uint8_t> out;
    std::uint8_t m[4];
    StoreLe32(m, magic);
    out.insert(out.end(), m, m + 4);
    put16(out, 2);
    put16(out, 4);
    put32(out, 0);
    put32(out, 0);
    put32(out, 65535);
    put32(out, linkType);
    for (const FileFrame& f : frames) {
        put32(out, f.seconds);
        put32(out, f.fraction);
        put32(out, static_cast<std::uint32_t>(f.bytes.size()));
        put32(out, f.wireLength == 0 ? static_cast<std::uint32_t>(f.bytes.size()) : f.wireLength);
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace quillet::testing
