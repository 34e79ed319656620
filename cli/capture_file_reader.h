#pragma once

// Reads classic libpcap capture files of link type Ethernet, in either byte
// order (microsecond or nanosecond time stamps). Every length in the file is
// checked against the bytes that are really there.

#include "driver/capture_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillet::cli {

struct FileRecord {
    CaptureRecordHeader header; // header length 20, as the driver's records
    std::span<const std::uint8_t> captured;
};

class CaptureFileReader {
public:
    // Checks the global header of `bytes` (the whole file, which must outlive
    // the reader). nullopt with `*error` set for anything but an Ethernet file.
    static std::optional<CaptureFileReader> Open(std::span<const std::uint8_t> bytes,
                                                 std::string* error);

    // The next record; nullopt at the end of the file or at a record cut short
    // (then Truncated() is true).
    std::optional<FileRecord> Next();

    [[nodiscard]] bool Truncated() const { return truncated_; }
    [[nodiscard]] std::uint32_t SnapshotLength() const { return snapshotLength_; }

private:
    CaptureFileReader() = default;
    std::uint32_t Load32(std::size_t at) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    bool bigEndian_ = false;
    bool nanoseconds_ = false;
    bool truncated_ = false;
    std::uint32_t snapshotLength_ = 0;
};

// The bytes of a file, mapped read-only for the reader's lifetime.
class MappedFile {
public:
    static std::optional<MappedFile> Open(const std::string& path, std::string* error);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quillet::cli
