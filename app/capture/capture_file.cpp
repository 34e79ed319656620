#include "app/capture/capture_file.h"

#include "platform/base/bytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillet {

std::array<std::uint8_t, kCaptureFileHeaderSize> CaptureFileHeader(std::uint32_t snapshotLength) {
    std::array<std::uint8_t, kCaptureFileHeaderSize> h{};
    StoreLe32(h.data(), kCaptureFileMagic);
    StoreLe16(h.data() + 4, 2);
    StoreLe16(h.data() + 6, 3);
    // Time-zone correction: the format counts it in seconds and readers ignore
    // it; time stamps are UTC, so 0 is the right value.
    StoreLe32(h.data() + 8, 0);
    StoreLe32(h.data() + 12, 0);
    StoreLe32(h.data() + 16, snapshotLength);
    StoreLe32(h.data() + 20, kCaptureFileLinkEthernet);
    return h;
}

std::uint32_t CaptureFileSnapshotLength(bool filterTextEmpty, std::uint32_t snapshotLength,
                                        std::uint32_t longestRecord) {
    return std::max(filterTextEmpty ? kCaptureFileDefaultSnapshot : snapshotLength, longestRecord);
}

std::unique_ptr<CaptureFile> CaptureFile::Open(const std::string& path,
                                               std::uint32_t snapshotLength) {
    std::FILE* f = nullptr;
    if (path == "-") {
        // Standard output, through a copy of its descriptor: closing the file
        // leaves descriptor 1 open.
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            f = ::fdopen(fd, "wb");
            if (f == nullptr) {
                const int error = errno;
                ::close(fd);
                errno = error;
            }
        }
    } else {
        f = std::fopen(path.c_str(), "wb");
    }
    if (f == nullptr)
        return nullptr;
    const auto header = CaptureFileHeader(snapshotLength);
    if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
        const int error = errno;
        std::fclose(f);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<CaptureFile>(new CaptureFile(f));
}

CaptureFile::~CaptureFile() {
    Close();
}

bool CaptureFile::Append(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                         bool flush) {
    std::uint8_t record[kCaptureFileRecordHeaderSize];
    StoreLe32(record, header.seconds);
    StoreLe32(record + 4, header.microseconds);
    StoreLe32(record + 8, header.capturedLength);
    StoreLe32(record + 12, header.wireLength);
    std::lock_guard lock(mutex_);
    if (file_ == nullptr)
        return false;
    if (std::fwrite(record, 1, sizeof record, file_) != sizeof record)
        return false;
    if (!captured.empty() &&
        std::fwrite(captured.data(), 1, captured.size(), file_) != captured.size())
        return false;
    if (flush && std::fflush(file_) != 0)
        return false;
    return true;
}

bool CaptureFile::Close() {
    std::lock_guard lock(mutex_);
    if (file_ == nullptr)
        return true;
    const bool written = std::fclose(file_) == 0;
    file_ = nullptr;
    return written;
}

bool CaptureFile::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

} // namespace quillet
