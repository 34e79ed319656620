#include "capfile/capture_file_writer.h"

#include "base/bytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

std::array<std::uint8_t, kCaptureFileHeaderSize> CaptureFileHeader(std::uint32_t snapshotLength,
                                                                   LinkKind link) {
    std::array<std::uint8_t, kCaptureFileHeaderSize> h{};
    StoreLe32(h.data(), kCaptureFileMagic);
    StoreLe16(h.data() + 4, 2);
    StoreLe16(h.data() + 6, 3);
    // Time-zone correction: the format counts it in seconds and readers ignore
    // it; time stamps are UTC, so 0 is the right value.
    StoreLe32(h.data() + 8, 0);
    StoreLe32(h.data() + 12, 0);
    StoreLe32(h.data() + 16, snapshotLength);
    StoreLe32(h.data() + 20, FileLinkTypeOf(link));
    return h;
}

std::uint32_t CaptureFileSnapshotLength(bool filterTextEmpty, std::uint32_t snapshotLength,
                                        std::uint32_t longestRecord) {
    return std::max(filterTextEmpty ? kCaptureFileDefaultSnapshot : snapshotLength, longestRecord);
}

std::unique_ptr<CaptureFile> CaptureFile::Open(const std::string& path,
                                               std::uint32_t snapshotLength, LinkKind link) {
    // Standard output goes through a copy of its descriptor: closing the
    // file leaves descriptor 1 open.
    const int fd = path == "-"
                       ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    const auto header = CaptureFileHeader(snapshotLength, link);
    const ssize_t n = ::write(fd, header.data(), header.size());
    if (n != static_cast<ssize_t>(header.size())) {
        const int error = n < 0 ? errno : EIO;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Where the records start: behind the header, which is not at the
    // file's start when standard output was a file written before (the
    // writer cuts a failed write back to a whole record from there).
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const std::uint64_t end = at >= 0 ? static_cast<std::uint64_t>(at) : header.size();
    struct stat status {};
    const int headerFd = at >= static_cast<off_t>(header.size()) && ::fstat(fd, &status) == 0 &&
                                 S_ISREG(status.st_mode)
                             ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0)
                             : -1;
    return std::unique_ptr<CaptureFile>(new CaptureFile(
        std::make_unique<RecordBatchWriter>(fd, end), link, headerFd, end - header.size()));
}

CaptureFile::~CaptureFile() {
    Close();
    if (headerFd_ >= 0)
        ::close(headerFd_);
}

void CaptureFile::TakeLinkOf(const CaptureRecordHeader& first) {
    recordSeen_ = true;
    if (first.link == link_ || headerFd_ < 0)
        return;
    std::uint8_t type[4];
    StoreLe32(type, FileLinkTypeOf(first.link));
    if (::pwrite(headerFd_, type, sizeof type, static_cast<off_t>(headerAt_ + 20)) ==
        static_cast<ssize_t>(sizeof type))
        link_ = first.link;
}

bool CaptureFile::Append(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                         bool flush) {
    std::lock_guard lock(mutex_);
    return AppendLocked(header, captured, flush);
}

bool CaptureFile::AppendLocked(const CaptureRecordHeader& header,
                               std::span<const std::uint8_t> captured, bool flush) {
    std::uint8_t record[kCaptureFileRecordHeaderSize];
    StoreLe32(record, header.seconds);
    StoreLe32(record + 4, header.microseconds);
    StoreLe32(record + 8, header.capturedLength);
    StoreLe32(record + 12, header.wireLength);
    if (!writer_)
        return false;
    if (!recordSeen_)
        TakeLinkOf(header);
    if (!writer_->Append(record, captured) || (flush && !writer_->EndBatch()))
        return Failed();
    return true;
}

bool CaptureFile::Flush() {
    std::lock_guard lock(mutex_);
    if (!writer_)
        return false;
    return writer_->EndBatch() || Failed();
}

bool CaptureFile::Failed() {
    lastError_ = writer_->LastError();
    return false;
}

bool CaptureFile::Close() {
    std::lock_guard lock(mutex_);
    if (!writer_)
        return true;
    const bool written = writer_->Finish();
    if (!written)
        lastError_ = writer_->LastError();
    writer_.reset();
    if (!written)
        errno = lastError_;
    return written;
}

int CaptureFile::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool CaptureFile::IsOpen() const {
    std::lock_guard lock(mutex_);
    return writer_ != nullptr;
}

} // namespace quillet
