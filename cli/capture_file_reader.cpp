#include "cli/capture_file_reader.h"

#include "platform/base/bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::cli {
namespace {

constexpr std::uint32_t kMagicMicro = 0xa1b2c3d4;
constexpr std::uint32_t kMagicNano = 0xa1b23c4d;
constexpr std::size_t kGlobalHeader = 24;
constexpr std::size_t kRecordHeader = 16;
constexpr std::uint32_t kLinkEthernet = 1;

} // namespace

std::uint32_t CaptureFileReader::Load32(std::size_t at) const {
    return bigEndian_ ? LoadBe32(bytes_.data() + at) : LoadLe32(bytes_.data() + at);
}

std::optional<CaptureFileReader> CaptureFileReader::Open(std::span<const std::uint8_t> bytes,
                                                         std::string* error) {
    CaptureFileReader r;
    r.bytes_ = bytes;
    if (bytes.size() < kGlobalHeader) {
        *error = "not a capture file in the libpcap format (too short)";
        return std::nullopt;
    }
    const std::uint32_t le = LoadLe32(bytes.data());
    const std::uint32_t be = LoadBe32(bytes.data());
    if (le == kMagicMicro || le == kMagicNano) {
        r.nanoseconds_ = le == kMagicNano;
    } else if (be == kMagicMicro || be == kMagicNano) {
        r.bigEndian_ = true;
        r.nanoseconds_ = be == kMagicNano;
    } else {
        *error = "not a capture file in the libpcap format";
        return std::nullopt;
    }
    const std::uint32_t major =
        r.bigEndian_ ? LoadBe16(bytes.data() + 4) : LoadLe16(bytes.data() + 4);
    if (major != 2) {
        *error = "unsupported capture file version " + std::to_string(major);
        return std::nullopt;
    }
    r.snapshotLength_ = r.Load32(16);
    // The low 16 bits are the link type; the upper bits may carry FCS flags.
    const std::uint32_t link = r.Load32(20) & 0xFFFF;
    if (link != kLinkEthernet) {
        *error = "link type " + std::to_string(link) + " is not Ethernet (1)";
        return std::nullopt;
    }
    r.offset_ = kGlobalHeader;
    return r;
}

std::optional<FileRecord> CaptureFileReader::Next() {
    if (truncated_ || offset_ >= bytes_.size())
        return std::nullopt;
    const std::size_t left = bytes_.size() - offset_;
    if (left < kRecordHeader) {
        truncated_ = true;
        return std::nullopt;
    }
    FileRecord rec;
    rec.header.seconds = Load32(offset_);
    const std::uint32_t fraction = Load32(offset_ + 4);
    rec.header.microseconds = nanoseconds_ ? fraction / 1000 : fraction;
    rec.header.capturedLength = Load32(offset_ + 8);
    rec.header.wireLength = Load32(offset_ + 12);
    rec.header.headerLength = static_cast<std::uint16_t>(kCaptureRecordHeaderSize);
    if (rec.header.capturedLength > left - kRecordHeader) {
        truncated_ = true;
        return std::nullopt;
    }
    rec.captured = bytes_.subspan(offset_ + kRecordHeader, rec.header.capturedLength);
    offset_ += kRecordHeader + rec.header.capturedLength;
    return rec;
}

std::optional<MappedFile> MappedFile::Open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        // The file is mapped whole, so pipes and devices cannot be read.
        *error = S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    ::madvise(p, size, MADV_SEQUENTIAL);
    return MappedFile(static_cast<const std::uint8_t*>(p), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

} // namespace quillet::cli
