#pragma once

// Reads capture files in the libpcap format (both byte orders, microsecond
// and nanosecond time stamps) for the replay adapters.

#include "platform/base/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quillet::ndis_detail {

inline constexpr std::uint32_t kLinkTypeEthernet = 1;
// Frames claiming more than this are taken as damage, not data.
inline constexpr std::uint32_t kMaximumCapturedFrame = 262144;

struct CaptureFileFrame {
    std::uint64_t timestampMicros = 0; // since 1970-01-01 UTC
    std::uint32_t wireLength = 0;      // at least the captured length
    std::size_t offset = 0;            // of the captured bytes in the file
    std::uint32_t capturedLength = 0;
};

struct CaptureFile {
    std::uint32_t linkType = 0;
    std::uint32_t snapshotLength = 0;
    std::vector<std::uint8_t> bytes; // the whole file
    std::vector<CaptureFileFrame> frames;
    bool truncated = false; // the last record was cut short and left out

    [[nodiscard]] std::span<const std::uint8_t> FrameBytes(const CaptureFileFrame& f) const {
        return std::span(bytes).subspan(f.offset, f.capturedLength);
    }
};

// Error codes of the reader.
inline constexpr std::uint32_t kCaptureFileUnreadable = 2; // not there, or not readable
inline constexpr std::uint32_t kCaptureFileBadFormat = 13; // no valid global header

// Parses a whole file held in memory. A record whose captured length passes
// kMaximumCapturedFrame or the end of the bytes ends the frames (truncated).
Result<CaptureFile> ParseCaptureFile(std::vector<std::uint8_t> bytes);
Result<CaptureFile> ReadCaptureFile(const std::filesystem::path& path);

} // namespace quillet::ndis_detail
