#pragma once

// What the receive benchmarks share: a capture file of equal frames for a
// replay adapter to play, and the count of records in a read's buffer.

#include "abi/capture_record.h"
#include "base/bytes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quillet::bench {

// A capture file of `count` Ethernet frames of `size` bytes.
inline void WriteCaptureFile(const std::filesystem::path& path, std::uint32_t size, int count) {
    std::vector<std::uint8_t> bytes(24);
    StoreLe32(&bytes[0], 0xa1b2c3d4);
    StoreLe16(&bytes[4], 2);
    StoreLe16(&bytes[6], 4);
    StoreLe32(&bytes[16], 65535);
    StoreLe32(&bytes[20], 1);
    for (int i = 0; i < count; ++i) {
        std::uint8_t header[16];
        StoreLe32(header, 1700000000 + static_cast<std::uint32_t>(i));
        StoreLe32(header + 4, 0);
        StoreLe32(header + 8, size);
        StoreLe32(header + 12, size);
        bytes.insert(bytes.end(), header, header + 16);
        std::vector<std::uint8_t> frame(size, 0x5A);
        const std::uint8_t eth[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02,
                                    0,    0,    0,    0,    1,    0x08, 0x00};
        std::copy(std::begin(eth), std::end(eth), frame.begin());
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The whole records at the start of a read's `bytes`.
inline std::uint64_t CountRecords(const std::uint8_t* buffer, std::uint32_t bytes) {
    std::uint64_t records = 0;
    std::uint64_t offset = 0;
    while (offset + kCaptureRecordHeaderSize <= bytes) {
        offset += CaptureRecordStride(LoadLe32(buffer + offset + 8));
        ++records;
    }
    return records;
}

} // namespace quillet::bench
