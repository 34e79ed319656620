#pragma once

// Writes batches of whole capture-file records so that the file never ends
// in a partial record, even when the program is killed.
//
// A buffered write to a regular file is not all-or-nothing: a fatal signal
// stops the kernel between two pages of one write() call. So the records go
// to a small writer process, started with _Fork when the file opens, which
// makes nothing but system calls and ignores the signals that end a program
// from the terminal. The records travel through memory shared with it (a
// ring of kRingBytes): the program copies each record into the ring once and
// publishes whole batches by moving a counter; the writer writes what is
// published straight from the ring. Neither side makes a system call for a
// batch while the other is busy; a sleeping side is woken by one byte on a
// socket pair, whose end also tells the writer that the program has gone.
// After a write the writer rests a few milliseconds before it sleeps, so
// that a busy capture wakes it only once a good part of the ring waits.
//
// When the program dies, the writer finishes what was published and cuts
// the file back to the end of the last whole batch (a record longer than the
// ring goes through in pieces before its batch is whole). The writer runs in
// a process group of its own, so a SIGKILL to the program's group does not
// reach it (one to its cgroup, or to the writer itself, does). Anything but
// a regular file (a pipe, standard output on a terminal, /dev/null), or a
// file for which no writer process can be started, is written from this
// process.

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>
#include <vector>

namespace quillet {

struct WriterRing;

class RecordBatchWriter {
public:
    // The shared ring between the program and its writer process.
    static constexpr std::size_t kRingBytes = std::size_t{4} << 20;
    // An open batch this long is published without waiting for the end of
    // the batch, so that the writer works while the program goes on.
    static constexpr std::size_t kBatchBytes = 65536;

    // Takes over `fd`, open for writing and `size` bytes long.
    RecordBatchWriter(int fd, std::uint64_t size);
    ~RecordBatchWriter();
    RecordBatchWriter(const RecordBatchWriter&) = delete;
    RecordBatchWriter& operator=(const RecordBatchWriter&) = delete;

    // Adds one whole record (its 16-byte header and its bytes) to the open
    // batch. False after a write failed (the file then ends with the last
    // whole batch written before) or once finished.
    bool Append(std::span<const std::uint8_t> header, std::span<const std::uint8_t> bytes);

    // Ends the open batch: its records go to the file. False as Append.
    bool EndBatch();

    // Ends the open batch, waits until every batch is in the file and
    // closes it. False when a write failed, with errno telling why.
    bool Finish();

    // 0, or the errno of the write that failed.
    [[nodiscard]] int LastError() const { return error_; }

    [[nodiscard]] bool InOwnProcess() const { return writer_ > 0; }

private:
    bool StartWriter();
    // Copies `data` to the open batch, in pieces when the ring is short.
    bool Put(const std::uint8_t* data, std::size_t size);
    // Makes the open batch's bytes the writer's; `whole`: they end a batch.
    void Publish(bool whole);
    // Waits until the writer has taken something from the ring; false when
    // it failed or is gone.
    bool WaitForRoom();
    [[nodiscard]] std::size_t Room() const;
    bool Fail(int error);

    int fd_;                            // the file: -1 once it went to the writer or was closed
    int socket_ = -1;                   // to the writer process
    pid_t writer_ = -1;                 // the writer process
    std::uint64_t size_;                // in this process: the file's size, whole records only
    WriterRing* ring_ = nullptr;        // shared with the writer process
    std::uint64_t cursor_ = 0;          // the open batch's end, in ring bytes ever put
    std::vector<std::uint8_t> pending_; // the open batch, written from this process
    bool failed_ = false;
    int error_ = 0; // errno of the failed write
    bool finished_ = false;
};

} // namespace quillet
