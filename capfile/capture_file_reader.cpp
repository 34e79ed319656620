#include "capfile/capture_file_reader.h"

#include "base/bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::capfile {
namespace {

// The kind of source behind `fd`, or the errno value that refuses it.
Result<SourceKind> KindOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Error{static_cast<std::uint32_t>(errno)};
    if (S_ISDIR(st.st_mode))
        return Error{static_cast<std::uint32_t>(EISDIR)};
    return S_ISREG(st.st_mode) ? SourceKind::Regular : SourceKind::Stream;
}

} // namespace

Result<CaptureFileReader> CaptureFileReader::Open(const std::string& path) {
    int fd = -1;
    if (path == "-") {
        // A duplicate, so that closing the reader leaves standard input open;
        // its flags are the caller's and stay as they are (the reader polls
        // before it reads).
        fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
        // O_NONBLOCK: opening a FIFO must not wait for its writer.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (fd < 0)
        return Error{static_cast<std::uint32_t>(errno)};
    return FromDescriptor(fd);
}

Result<CaptureFileReader> CaptureFileReader::FromDescriptor(int fd) {
    const Result<SourceKind> kind = KindOf(fd);
    if (!kind) {
        ::close(fd);
        return Error{kind.ErrorCode()};
    }
    CaptureFileReader reader{ReadWindow(fd, *kind)};
    if (*kind == SourceKind::Regular) {
        // A regular file has its header now or never.
        const ReadStatus s = reader.ReadHeader();
        if (s != ReadStatus::Packet)
            return Error{reader.error_};
    }
    return reader;
}

CaptureFileReader CaptureFileReader::FromBytes(std::span<const std::uint8_t> bytes) {
    return CaptureFileReader{ReadWindow(bytes)};
}

ReadStatus CaptureFileReader::Fail(std::uint32_t code) {
    error_ = code;
    return ReadStatus::Error;
}

ReadStatus CaptureFileReader::Short(Fill fill, bool atBoundary) {
    switch (fill) {
    case Fill::Wait:
        return ReadStatus::Wait;
    case Fill::Error:
        return Fail(window_.ErrorCode());
    case Fill::End:
        if (atBoundary && window_.Available() == 0)
            return ReadStatus::End;
        return Fail(Truncated);
    case Fill::Ready:
        break;
    }
    return ReadStatus::Packet;
}

ReadStatus CaptureFileReader::ReadHeader() {
    Fill f = window_.Need(4);
    if (f != Fill::Ready) {
        if (f == Fill::End && window_.Available() == 0 && window_.Offset() == 0)
            return Fail(EmptyFile);
        return Short(f, false);
    }
    if (IsClassicMagic(window_.data())) {
        f = window_.Need(kClassicHeaderSize);
        if (f != Fill::Ready)
            return Short(f, false);
        std::uint32_t code = 0;
        const auto header = ParseClassicHeader(window_.data(), &code);
        if (!header)
            return Fail(code);
        classic_ = *header;
        snapshotLength_ = header->snapshotLength;
        window_.Consume(kClassicHeaderSize);
        format_ = FileFormat::Classic;
        return ReadStatus::Packet;
    }
    if (!IsPcapngMagic(window_.data()))
        return Fail(NotCaptureFile);
    // The first section header, read like any later one. NextPcapng stops
    // right behind it (returning Wait) once it has set the format.
    Packet ignored;
    const ReadStatus s = NextPcapng(&ignored);
    if (format_ == FileFormat::Pcapng && error_ == 0)
        return ReadStatus::Packet;
    return s;
}

ReadStatus CaptureFileReader::Next(Packet* packet) {
    if (error_ != 0)
        return ReadStatus::Error;
    if (format_ == FileFormat::Unknown) {
        const ReadStatus s = ReadHeader();
        if (s != ReadStatus::Packet)
            return s;
    }
    const ReadStatus s = format_ == FileFormat::Classic ? NextClassic(packet) : NextPcapng(packet);
    if (s == ReadStatus::Packet && aheadPackets_ > 0)
        --aheadPackets_;
    return s;
}

std::optional<std::span<const std::uint8_t>> CaptureFileReader::PeekAhead() {
    if (error_ != 0 || format_ == FileFormat::Unknown || window_.PendingSkip() > 0)
        return std::nullopt;
    if (aheadOffset_ < window_.Offset()) {
        // Next() has passed every packet looked at ahead.
        aheadOffset_ = window_.Offset();
        aheadPackets_ = 0;
    }
    for (;;) {
        const std::uint64_t skip = aheadOffset_ - window_.Offset();
        if (skip > window_.Available())
            return std::nullopt;
        const std::uint8_t* p = window_.data() + skip;
        const std::size_t left = window_.Available() - static_cast<std::size_t>(skip);
        if (format_ == FileFormat::Classic) {
            if (left < kClassicRecordHeaderSize)
                return std::nullopt;
            const ClassicRecord r = ParseClassicRecord(classic_, p);
            if (r.capturedLength > kMaximumCapturedLength ||
                left - kClassicRecordHeaderSize < r.capturedLength)
                return std::nullopt;
            aheadOffset_ += kClassicRecordHeaderSize + r.capturedLength;
            ++aheadPackets_;
            return std::span<const std::uint8_t>(p + kClassicRecordHeaderSize, r.capturedLength);
        }
        if (left < kBlockHeaderSize)
            return std::nullopt;
        const std::uint32_t blockType = bigEndian_ ? LoadBe32(p) : LoadLe32(p);
        const std::uint32_t total = bigEndian_ ? LoadBe32(p + 4) : LoadLe32(p + 4);
        // A section may change the byte order and the interfaces: Next() reads it first.
        if (blockType == kBlockSectionHeader || total < kSmallestBlock || total % 4 != 0 ||
            total > left)
            return std::nullopt;
        const std::span<const std::uint8_t> block(p, total);
        const std::uint32_t trailer =
            bigEndian_ ? LoadBe32(p + total - 4) : LoadLe32(p + total - 4);
        if (trailer != total)
            return std::nullopt;
        std::optional<PcapngPacket> parsed;
        if (blockType == kBlockEnhancedPacket)
            parsed = ParseEnhancedPacket(block, bigEndian_);
        else if (blockType == kBlockSimplePacket && !interfaces_.empty())
            parsed = ParseSimplePacket(block, bigEndian_, interfaces_[0].snapshotLength);
        else if (blockType == kBlockSimplePacket || blockType == kBlockInterface)
            return std::nullopt; // what the simple packet's interface is, Next() learns first
        aheadOffset_ += total;
        if (blockType != kBlockEnhancedPacket && blockType != kBlockSimplePacket)
            continue; // no packet in it
        if (!parsed || parsed->bytes.size() > kMaximumCapturedLength)
            return std::nullopt;
        ++aheadPackets_;
        return parsed->bytes;
    }
}

ReadStatus CaptureFileReader::NextClassic(Packet* packet) {
    Fill f = window_.Need(kClassicRecordHeaderSize);
    if (f != Fill::Ready)
        return Short(f, true);
    const ClassicRecord r = ParseClassicRecord(classic_, window_.data());
    if (r.capturedLength > kMaximumCapturedLength)
        return Fail(DamagedRecord);
    const std::size_t whole = kClassicRecordHeaderSize + r.capturedLength;
    f = window_.Need(whole);
    if (f != Fill::Ready)
        return Short(f, false);
    packet->seconds = r.seconds;
    packet->nanoseconds = r.nanoseconds;
    packet->wireLength = r.wireLength < r.capturedLength ? r.capturedLength : r.wireLength;
    packet->interfaceIndex = 0;
    packet->link = classic_.link;
    packet->bytes = {window_.data() + kClassicRecordHeaderSize, r.capturedLength};
    window_.Consume(whole);
    return ReadStatus::Packet;
}

ReadStatus CaptureFileReader::NextPcapng(Packet* packet) {
    for (;;) {
        if (window_.PendingSkip() > 0) {
            const Fill f = window_.Skip(window_.PendingSkip());
            if (f != Fill::Ready)
                return Short(f, false);
        }
        Fill f = window_.Need(kBlockHeaderSize);
        if (f != Fill::Ready)
            return Short(f, format_ == FileFormat::Pcapng);
        const std::uint32_t type = LoadLe32(window_.data());
        const bool section = type == kBlockSectionHeader;
        if (section) {
            f = window_.Need(kSectionProbeSize);
            if (f != Fill::Ready)
                return Short(f, false);
            const std::optional<bool> order = SectionByteOrder(window_.data());
            if (!order)
                return Fail(format_ == FileFormat::Unknown ? NotCaptureFile : DamagedRecord);
            bigEndian_ = *order;
        } else if (format_ == FileFormat::Unknown) {
            return Fail(NotCaptureFile);
        }
        const std::uint8_t* p = window_.data();
        const std::uint32_t blockType = bigEndian_ ? LoadBe32(p) : LoadLe32(p);
        const std::uint32_t total = bigEndian_ ? LoadBe32(p + 4) : LoadLe32(p + 4);
        if (total < kSmallestBlock || total % 4 != 0 || (section && total < kSmallestSectionHeader))
            return Fail(DamagedRecord);
        const bool kept = section || blockType == kBlockInterface ||
                          blockType == kBlockEnhancedPacket || blockType == kBlockSimplePacket;
        if (!kept) {
            // Name resolution, statistics, custom blocks ...: stepped over
            // without holding them.
            f = window_.Skip(total);
            if (f != Fill::Ready)
                return Short(f, false);
            continue;
        }
        if (total > ReadWindow::kLimit)
            return Fail(DamagedRecord);
        f = window_.Need(total);
        if (f != Fill::Ready)
            return Short(f, false);
        const std::span<const std::uint8_t> block(window_.data(), total);
        const std::uint32_t trailer =
            bigEndian_ ? LoadBe32(block.data() + total - 4) : LoadLe32(block.data() + total - 4);
        if (trailer != total)
            return Fail(DamagedRecord);

        if (section) {
            const auto major = ParseSectionHeader(block, bigEndian_);
            if (!major)
                return Fail(DamagedRecord);
            if (*major != 1)
                return Fail(UnsupportedVersion);
            interfaces_.clear();
            window_.Consume(total);
            if (format_ == FileFormat::Unknown) {
                format_ = FileFormat::Pcapng;
                return ReadStatus::Wait; // ReadHeader's signal: the header is read
            }
            continue;
        }
        if (blockType == kBlockInterface) {
            const auto itf = ParseInterface(block, bigEndian_);
            if (!itf)
                return Fail(DamagedRecord);
            if (!LinkKindOfFileLinkType(itf->linkType))
                return Fail(NotEthernet);
            if (interfaces_.empty() && snapshotLength_ == 0)
                snapshotLength_ = itf->snapshotLength;
            interfaces_.push_back(*itf);
            window_.Consume(total);
            continue;
        }
        std::optional<PcapngPacket> parsed;
        if (blockType == kBlockEnhancedPacket) {
            parsed = ParseEnhancedPacket(block, bigEndian_);
        } else if (!interfaces_.empty()) {
            parsed = ParseSimplePacket(block, bigEndian_, interfaces_[0].snapshotLength);
        }
        if (!parsed || parsed->interfaceIndex >= interfaces_.size() ||
            parsed->bytes.size() > kMaximumCapturedLength)
            return Fail(DamagedRecord);
        const PcapngInterface& itf = interfaces_[parsed->interfaceIndex];
        packet->seconds = 0;
        packet->nanoseconds = 0;
        if (parsed->hasTime)
            TicksToTime(itf.units, parsed->ticks, &packet->seconds, &packet->nanoseconds);
        const auto captured = static_cast<std::uint32_t>(parsed->bytes.size());
        packet->wireLength = parsed->wireLength < captured ? captured : parsed->wireLength;
        packet->interfaceIndex = parsed->interfaceIndex;
        packet->link = LinkKindOfFileLinkType(itf.linkType).value_or(LinkKind::Ethernet);
        packet->bytes = parsed->bytes;
        window_.Consume(total);
        return ReadStatus::Packet;
    }
}

bool CaptureFileReader::WaitForInput(int cancelFd, int timeoutMs) const {
    if (!IsStream())
        return true;
    pollfd fds[2] = {{window_.WaitFd(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
    const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, timeoutMs);
    return n > 0 && fds[0].revents != 0;
}

bool CaptureFileReader::Rewind() {
    if (!window_.Rewind())
        return false;
    aheadOffset_ = 0;
    aheadPackets_ = 0;
    format_ = FileFormat::Unknown;
    error_ = 0;
    interfaces_.clear();
    snapshotLength_ = 0;
    return ReadHeader() == ReadStatus::Packet;
}

} // namespace quillet::capfile
