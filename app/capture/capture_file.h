#pragma once

// Capture files in the classic libpcap layout, little-endian: a 24-byte global
// header, then per packet a 16-byte record header (the first 16 bytes of the
// capture record: seconds, microseconds, captured length, wire length) and the
// captured bytes.
//
// Append may run on the capture thread while Close runs on the interface
// thread; the file takes its own lock, and appending to a closed file fails.

#include "driver/capture_record.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace quillet {

inline constexpr std::uint32_t kCaptureFileMagic = 0xa1b2c3d4;
inline constexpr std::uint32_t kCaptureFileHeaderSize = 24;
inline constexpr std::uint32_t kCaptureFileRecordHeaderSize = 16;
inline constexpr std::uint32_t kCaptureFileLinkEthernet = 1;
// The snapshot length written when no filter text is set.
inline constexpr std::uint32_t kCaptureFileDefaultSnapshot = 1514;

// The global header: magic, version 2.3, time-zone correction 0, accuracy 0,
// the snapshot length, link type Ethernet.
std::array<std::uint8_t, kCaptureFileHeaderSize> CaptureFileHeader(std::uint32_t snapshotLength);

// The snapshot length for the header: `snapshotLength` when a filter text is
// set, otherwise 1514; raised to `longestRecord` when the file may hold a
// longer record (readers cut records longer than the header says).
std::uint32_t CaptureFileSnapshotLength(bool filterTextEmpty, std::uint32_t snapshotLength,
                                        std::uint32_t longestRecord = 0);

class CaptureFile {
public:
    // Creates or truncates `path` (UTF-8; "-" is standard output) and writes
    // the global header; null when the file cannot be created or the header
    // is not written in full, with errno telling why.
    static std::unique_ptr<CaptureFile> Open(const std::string& path, std::uint32_t snapshotLength);

    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Writes the 16-byte record header from `header` and then `captured`
    // (whose size should equal header.capturedLength; the header is written as
    // given). Flushes when `flush` is set. False when the file is closed or a
    // write is short.
    bool Append(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                bool flush = true);

    // False when what was still buffered could not be written (errno says why).
    bool Close();
    [[nodiscard]] bool IsOpen() const;

private:
    explicit CaptureFile(std::FILE* file) : file_(file) {}

    mutable std::mutex mutex_;
    std::FILE* file_;
};

} // namespace quillet
