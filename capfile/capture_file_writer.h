#pragma once

// Capture files in the classic libpcap layout, little-endian: a 24-byte global
// header, then per packet a 16-byte record header (the first 16 bytes of the
// capture record: seconds, microseconds, captured length, wire length) and the
// captured bytes.
//
// Records are written in batches (the capture thread flushes once per batch
// read from the driver), whole records at a time.
//
// Append may run on the capture thread while Close runs on the interface
// thread; the file takes its own lock, and appending to a closed file fails.

#include "abi/capture_record.h"
#include "capfile/record_batch_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quillet {

inline constexpr std::uint32_t kCaptureFileMagic = 0xa1b2c3d4;
inline constexpr std::uint32_t kCaptureFileHeaderSize = 24;
inline constexpr std::uint32_t kCaptureFileRecordHeaderSize = 16;
inline constexpr std::uint32_t kCaptureFileLinkEthernet = 1;
// The snapshot length written when no filter text is set.
inline constexpr std::uint32_t kCaptureFileDefaultSnapshot = 1514;

// The global header: magic, version 2.3, time-zone correction 0, accuracy 0,
// the snapshot length, the link type of `link` (Ethernet unless the records
// are of another link kind: a file of one link type holds them all).
std::array<std::uint8_t, kCaptureFileHeaderSize>
CaptureFileHeader(std::uint32_t snapshotLength, LinkKind link = LinkKind::Ethernet);

// The snapshot length for the header: `snapshotLength` when a filter text is
// set, otherwise 1514; raised to `longestRecord` when the file may hold a
// longer record (readers cut records longer than the header says).
std::uint32_t CaptureFileSnapshotLength(bool filterTextEmpty, std::uint32_t snapshotLength,
                                        std::uint32_t longestRecord = 0);

class CaptureFile {
public:
    // Appended records go to the file in batches of about this many bytes
    // when no Flush comes first.
    static constexpr std::size_t kBufferBytes = RecordBatchWriter::kBatchBytes;

    // Creates or truncates `path` (UTF-8; "-" is standard output) and writes
    // the global header; null when the file cannot be created or the header
    // is not written in full, with errno telling why. When the first record
    // appended is of another link kind than `link`, a regular file's header
    // takes that record's (a stream's cannot be changed any more).
    static std::unique_ptr<CaptureFile> Open(const std::string& path, std::uint32_t snapshotLength,
                                             LinkKind link = LinkKind::Ethernet);

    ~CaptureFile(); // closes, flushing first
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Adds the 16-byte record header from `header` and then `captured` (whose
    // size should equal header.capturedLength; the header is written as given)
    // to the records waiting for the file, sending those first when the new
    // one would not fit. With `flush` the record goes to the file at once.
    // False when the file is closed or a write fails.
    bool Append(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                bool flush = true);

    // Records appended one after the other by one thread under a single
    // lock of the file, taken when the batch is made and let go when it is
    // destroyed: Close and Flush on another thread wait for the batch's end.
    // Append works as the file's Append without `flush`.
    class Batch {
    public:
        explicit Batch(CaptureFile& file) : file_(file), lock_(file.mutex_) {}
        bool Append(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured) {
            return file_.AppendLocked(header, captured, false);
        }

    private:
        CaptureFile& file_;
        std::lock_guard<std::mutex> lock_;
    };

    // Ends the batch of waiting records, which goes to the file (RecordBatchWriter):
    // the file only ever receives whole batches of whole records, and a write
    // that fails part way (a full disk) is cut back to the last whole record,
    // so whenever the program stops or is killed the file ends with a
    // complete record. False when the file is closed or a write failed.
    bool Flush();

    // Flushes, waits until every record is in the file, and closes. False
    // when a record could not be written (errno says why).
    bool Close();
    [[nodiscard]] bool IsOpen() const;
    // 0, or the errno of the write that failed (the system's reason, as for
    // a full disk), kept after Close.
    [[nodiscard]] int LastError() const;

private:
    CaptureFile(std::unique_ptr<RecordBatchWriter> writer, LinkKind link, int headerFd,
                std::uint64_t headerAt)
        : writer_(std::move(writer)), link_(link), headerFd_(headerFd), headerAt_(headerAt) {}
    // Append's work; with mutex_ held.
    bool AppendLocked(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                      bool flush);
    // Keeps the writer's error; false. With mutex_ held.
    bool Failed();
    // Before the first record: gives the header that record's link type when
    // the file was opened for another (an adapter's kind shows only in its
    // frames). With mutex_ held.
    void TakeLinkOf(const CaptureRecordHeader& first);

    mutable std::mutex mutex_;
    std::unique_ptr<RecordBatchWriter> writer_; // null once closed
    int lastError_ = 0;
    LinkKind link_;
    bool recordSeen_ = false;
    // A second descriptor of a regular file, to write its header's link type
    // at `headerAt_` + 20 while no record follows it yet; -1 for a stream.
    int headerFd_;
    std::uint64_t headerAt_;
};

} // namespace quillet
