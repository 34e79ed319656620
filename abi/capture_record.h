#pragma once

// The capture record as the driver writes it into its ring and hands it to
// readers: a 20-byte little-endian header followed by the captured frame bytes,
// each record starting on a 4-byte boundary.
//
//   0  u32  seconds since 1970-01-01 00:00:00 UTC
//   4  u32  microseconds within the second
//   8  u32  captured length (frame bytes in this record)
//  12  u32  wire length (the frame's full length as indicated)
//  16  u16  header length, always 20
//  18  u16  the frame's link kind (base/link_kind.h; 0 Ethernet)
//  20  ...  captured bytes, then 0-3 bytes of padding (not written)

#include "base/bytes.h"
#include "base/link_kind.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillet {

inline constexpr std::uint32_t kCaptureRecordHeaderSize = 20;

// The most frame bytes a record holds. A reader never gets part of a record,
// so a record longer than its read buffer would stop the ring for good; the
// driver cuts longer frames (offloaded super-frames, 64 KiB loopback
// datagrams) to this, which keeps every record within one 65,536-byte read.
inline constexpr std::uint32_t kMaximumCapturedLength = 65536 - kCaptureRecordHeaderSize;

struct CaptureRecordHeader {
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0;
    std::uint32_t capturedLength = 0;
    std::uint32_t wireLength = 0;
    std::uint16_t headerLength = kCaptureRecordHeaderSize;
    // What the frame starts with. Ethernet adapters' records always carried
    // 0 here, which is Ethernet.
    LinkKind link = LinkKind::Ethernet;
};

// The distance from one record to the next: 20 + captured length rounded up to
// a multiple of 4. Computed in 64 bits so that no captured length can wrap it.
constexpr std::uint64_t CaptureRecordStride(std::uint64_t capturedLength) {
    return (capturedLength + 23) & ~static_cast<std::uint64_t>(3);
}

// The bytes of the whole records at the start of `bytes` (`count` of them):
// where the first record that does not end within them starts.
inline std::uint32_t WholeRecordBytes(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t position = 0;
    while (count - position >= kCaptureRecordHeaderSize) {
        const std::uint64_t stride = CaptureRecordStride(LoadLe32(bytes + position + 8));
        if (stride > count - position)
            break;
        position += static_cast<std::uint32_t>(stride);
    }
    return position;
}

// Reads a header from at least kCaptureRecordHeaderSize bytes.
inline CaptureRecordHeader LoadCaptureRecordHeader(const std::uint8_t* p) {
    CaptureRecordHeader h;
    h.seconds = LoadLe32(p);
    h.microseconds = LoadLe32(p + 4);
    h.capturedLength = LoadLe32(p + 8);
    h.wireLength = LoadLe32(p + 12);
    h.headerLength = LoadLe16(p + 16);
    h.link = LinkKindOfCode(LoadLe16(p + 18));
    return h;
}

// Writes the 20 header bytes.
// On a little-endian host each field is one store of its value's bytes: the
// receive path writes a header for every frame, and field-by-field byte stores
// end up assembled on the stack and read back as one wide load that has to
// wait for all of them.
inline void StoreCaptureRecordHeader(std::uint8_t* p, const CaptureRecordHeader& h) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &h.seconds, 4);
        std::memcpy(p + 4, &h.microseconds, 4);
        std::memcpy(p + 8, &h.capturedLength, 4);
        std::memcpy(p + 12, &h.wireLength, 4);
        std::memcpy(p + 16, &h.headerLength, 2);
        const auto link = static_cast<std::uint16_t>(h.link);
        std::memcpy(p + 18, &link, 2);
    } else {
        StoreLe32(p, h.seconds);
        StoreLe32(p + 4, h.microseconds);
        StoreLe32(p + 8, h.capturedLength);
        StoreLe32(p + 12, h.wireLength);
        StoreLe16(p + 16, h.headerLength);
        StoreLe16(p + 18, static_cast<std::uint16_t>(h.link));
    }
}

} // namespace quillet
