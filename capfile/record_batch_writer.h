#pragma once

// Writes batches of whole capture-file records so that the file never ends
// in a partial record, even when the program is killed.
//
// A buffered write to a regular file is not all-or-nothing: a fatal signal
// stops the kernel between two pages of one write() call. So the batches are
// handed to a small writer process, started with _Fork when the file opens,
// which makes nothing but system calls, writes each batch only once it holds
// all of it (a batch longer than its buffer goes in pieces and is cut back off
// the file if it does not arrive whole) and ignores the signals that end a
// program from the terminal. When the program dies, the writer finishes the
// batch it has, drops an incomplete one, and ends. It runs in a process group
// of its own, so a SIGKILL to the program's group does not reach it (one to
// its cgroup, or to the writer itself, does). Anything but a regular
// file (a pipe, standard output on a terminal, /dev/null), or a file for
// which no writer process can be started, is written from this process.

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>
#include <vector>

namespace quillet {

class RecordBatchWriter {
public:
    // Takes over `fd`, open for writing and `size` bytes long.
    RecordBatchWriter(int fd, std::uint64_t size);
    ~RecordBatchWriter();
    RecordBatchWriter(const RecordBatchWriter&) = delete;
    RecordBatchWriter& operator=(const RecordBatchWriter&) = delete;

    // Queues one batch of whole records for the file. False after a write
    // failed (the file then ends with the last whole record written before)
    // or once finished.
    bool Write(std::span<const std::uint8_t> batch);

    // Waits until every queued batch is in the file and closes it. False when
    // a write failed, with errno telling why.
    bool Finish();

    [[nodiscard]] bool InOwnProcess() const { return writer_ > 0; }

private:
    bool StartWriter();

    int fd_;             // the file: -1 once it went to the writer or was closed
    int socket_ = -1;    // to the writer process
    pid_t writer_ = -1;  // the writer process
    std::uint64_t size_; // in this process: the file's size, whole records only
    bool failed_ = false;
    int error_ = 0; // errno of the failed write
    bool finished_ = false;
};

} // namespace quillet
