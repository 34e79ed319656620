#pragma once

// The one reader of capture files: classic libpcap files (either byte order,
// microsecond or nanosecond time stamps) and pcapng files (sections,
// interface descriptions, enhanced and simple packet blocks, any number of
// interfaces, each of link type Ethernet, Linux cooked, raw IP or loopback;
// every packet says which). It streams: whatever the file's
// size, it holds a bounded window of it (ReadWindow::kLimit plus one read).
//
// Sources: a path to a regular file, a pipe, a FIFO or a character device,
// or "-" for standard input. Opening never blocks (a FIFO without a writer
// opens at once). Reading never blocks either: a source that has nothing yet
// answers Wait, and WaitForInput() (or poll() on WaitFd()) waits for it.
//
//     auto reader = capfile::CaptureFileReader::Open(path);
//     if (!reader) ... CaptureFileErrorText(reader.ErrorCode()) ...
//     capfile::Packet packet;
//     for (;;) {
//         const capfile::ReadStatus s = reader->Next(&packet);
//         if (s == capfile::ReadStatus::Packet) { use packet; continue; }
//         if (s == capfile::ReadStatus::Wait) { reader->WaitForInput(-1, -1); continue; }
//         break; // End: clean end; Error: reader->ErrorCode() says why
//     }
//
// Every length in the file is checked against the bytes that are really
// there; a file that ends inside a record gives all whole records before it
// and then Error with Truncated.

#include "base/result.h"
#include "capfile/capture_file_errors.h"
#include "capfile/capture_packet.h"
#include "capfile/classic_format.h"
#include "capfile/pcapng_format.h"
#include "capfile/read_window.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet::capfile {

enum class FileFormat { Unknown, Classic, Pcapng };

enum class ReadStatus {
    Packet, // *packet holds the next packet
    End,    // the file ended cleanly after its last packet
    Wait,   // a pipe or FIFO has nothing more yet
    Error,  // ErrorCode() says why; every packet before it was given
};

class CaptureFileReader {
public:
    // Opens `path` ("-": standard input, which the reader then reads from a
    // duplicate of descriptor 0). Errors: errno values (ENOENT, EACCES,
    // EISDIR for a folder ...); for a regular file also the header's problems
    // (EmptyFile, NotCaptureFile, UnsupportedVersion, NotEthernet,
    // Truncated). A stream's header is read when it arrives.
    static Result<CaptureFileReader> Open(const std::string& path);
    // Reads `fd` (taken over): a regular file is rewindable, anything else a
    // stream. Errors as Open.
    static Result<CaptureFileReader> FromDescriptor(int fd);
    // A reader over bytes in memory (copied): tests and fuzzing.
    static CaptureFileReader FromBytes(std::span<const std::uint8_t> bytes);

    CaptureFileReader(CaptureFileReader&&) noexcept = default;
    CaptureFileReader& operator=(CaptureFileReader&&) noexcept = default;

    ReadStatus Next(Packet* packet);

    // Looking ahead, for work that gains from seeing packets before their
    // turn (loading the caches their rows will read): the captured bytes of
    // the first packet after those Next() gave and those this gave already,
    // when the window holds its whole record. Never reads from the source
    // and changes nothing Next() gives; nullopt when the window holds no
    // further whole packet (the look-ahead then stops at the window's end,
    // at a pcapng section header or at anything it cannot read, until Next()
    // passes that point). The bytes are valid until the next call on the
    // reader.
    std::optional<std::span<const std::uint8_t>> PeekAhead();
    // How many packets PeekAhead() gave that Next() has not given yet.
    [[nodiscard]] std::size_t PacketsAhead() const { return aheadPackets_; }

    // Waits until a stream has input (or its writer went away), `cancelFd`
    // becomes readable (when >= 0), a signal arrives or `timeoutMs` passes
    // (-1: no limit). True when the source has input to look at.
    bool WaitForInput(int cancelFd, int timeoutMs) const;
    [[nodiscard]] int WaitFd() const { return window_.WaitFd(); }

    // Back to the first packet; false for a pipe, FIFO or device.
    bool Rewind();

    // After Error: an errno value or a FormatError.
    [[nodiscard]] std::uint32_t ErrorCode() const { return error_; }
    [[nodiscard]] FileFormat Format() const { return format_; }
    // A pipe, FIFO or device (standard input too when it is one): it may
    // answer Wait and cannot be rewound. False for a regular file and for
    // bytes in memory.
    [[nodiscard]] bool IsStream() const { return window_.Kind() == SourceKind::Stream; }
    // The classic header's snapshot length, or the first interface's in
    // pcapng (0 when unknown yet or unlimited).
    [[nodiscard]] std::uint32_t SnapshotLength() const { return snapshotLength_; }
    // The link kind of a classic file's header, or of the first interface
    // described in pcapng (Ethernet while none is known yet).
    [[nodiscard]] LinkKind FileLinkKind() const {
        if (format_ == FileFormat::Classic)
            return classic_.link;
        if (interfaces_.empty())
            return LinkKind::Ethernet;
        return LinkKindOfFileLinkType(interfaces_.front().linkType).value_or(LinkKind::Ethernet);
    }

private:
    explicit CaptureFileReader(ReadWindow window) : window_(std::move(window)) {}

    // Reads the header if it is there; Packet here means "header read".
    ReadStatus ReadHeader();
    ReadStatus NextClassic(Packet* packet);
    ReadStatus NextPcapng(Packet* packet);
    ReadStatus Fail(std::uint32_t code);
    // Maps a window shortfall onto a status: at a clean boundary an end is
    // End, inside a record it is Truncated.
    ReadStatus Short(Fill fill, bool atBoundary);

    ReadWindow window_;
    // Where the look-ahead stands: the file offset behind the last record it
    // gave, and how many packets it is ahead of Next().
    std::uint64_t aheadOffset_ = 0;
    std::size_t aheadPackets_ = 0;
    FileFormat format_ = FileFormat::Unknown;
    std::uint32_t error_ = 0;
    std::uint32_t snapshotLength_ = 0;
    ClassicHeader classic_;
    // pcapng: the current section's byte order and interfaces.
    bool bigEndian_ = false;
    std::vector<PcapngInterface> interfaces_;
};

} // namespace quillet::capfile
