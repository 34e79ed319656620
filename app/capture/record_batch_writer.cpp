#include "app/capture/record_batch_writer.h"

#include "platform/base/bytes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

// Every batch travels as its length (8 bytes, little-endian) and its bytes.
constexpr std::size_t kLengthBytes = 8;
// What the writer holds without growing: a batch read from the driver or a
// few longest records.
constexpr std::size_t kWriterBuffer = 1 << 20;
constexpr int kWriterSocketFd = 3;
constexpr int kWriterFileFd = 4;

// Moves all `size` bytes with `io` (read or write), going on after a short
// transfer or an interrupted call; false at an error or the stream's end.
template <typename Byte, typename Io>
bool Whole(int fd, Byte* data, std::size_t size, Io io) {
    while (size > 0) {
        const ssize_t n = io(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    return Whole(fd, data, size,
                 [](int f, const std::uint8_t* d, std::size_t n) { return ::write(f, d, n); });
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
    return Whole(fd, data, size,
                 [](int f, std::uint8_t* d, std::size_t n) { return ::read(f, d, n); });
}

// Writes a batch at the end of the file; a write that fails part way is cut
// back to the last whole record.
bool AppendBatch(int fd, std::uint64_t& size, const std::uint8_t* data, std::size_t n) {
    if (WriteAll(fd, data, n)) {
        size += n;
        return true;
    }
    const int error = errno;
    // Not possible on a pipe or a terminal, where nothing can be taken back.
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
        (void)::lseek(fd, static_cast<off_t>(size), SEEK_SET);
    errno = error;
    return false;
}

// The writer process: whole batches from the socket into the file until the
// socket ends. Runs right after fork, so it uses nothing but system calls and
// the buffer made before the fork (growing it takes the C library's
// allocator, which stays usable in a forked child).
[[noreturn]] void RunWriter(int socket, int file, std::uint64_t size,
                            std::vector<std::uint8_t>& buffer) {
    // Keep only the socket and the file: nothing else of the program (its
    // terminal, its connections) stays open because of the writer.
    const int s = ::fcntl(socket, F_DUPFD, 16);
    const int f = ::fcntl(file, F_DUPFD, 16);
    if (s < 0 || f < 0 || ::dup2(s, kWriterSocketFd) < 0 || ::dup2(f, kWriterFileFd) < 0)
        ::_exit(2);
    ::close_range(kWriterFileFd + 1, ~0U, 0);
    ::close_range(0, kWriterSocketFd - 1, 0);
    // ^C, a closed terminal or a polite kill ends the program; the writer ends
    // when the program's side of the socket closes, after the last batch.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP})
        ::sigaction(signal, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "capture-writer", 0, 0, 0);

    for (;;) {
        std::uint8_t length[kLengthBytes];
        if (!ReadAll(kWriterSocketFd, length, sizeof length))
            ::_exit(0);
        const std::uint64_t n = LoadLe64(length);
        if (n > buffer.size())
            buffer.resize(static_cast<std::size_t>(n));
        // A batch cut short by the program's end is dropped.
        if (!ReadAll(kWriterSocketFd, buffer.data(), static_cast<std::size_t>(n)))
            ::_exit(0);
        // The exit status tells the program why the write failed.
        if (!AppendBatch(kWriterFileFd, size, buffer.data(), static_cast<std::size_t>(n)))
            ::_exit(errno > 0 && errno < 256 ? errno : EIO);
    }
}

} // namespace

RecordBatchWriter::RecordBatchWriter(int fd, std::uint64_t size) : fd_(fd), size_(size) {
    (void)StartWriter();
}

RecordBatchWriter::~RecordBatchWriter() {
    (void)Finish();
}

bool RecordBatchWriter::StartWriter() {
    // Only a regular file can keep part of a write: a pipe, a terminal or
    // /dev/null is written from this process.
    struct stat file {};
    if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // Room for a few batches, so the capture does not wait for the disk.
    const int room = 1 << 20;
    (void)::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    std::vector<std::uint8_t> buffer(kWriterBuffer);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        ::close(pair[0]);
        RunWriter(pair[1], fd_, size_, buffer);
    }
    ::close(pair[1]);
    ::close(fd_);
    fd_ = -1;
    socket_ = pair[0];
    writer_ = pid;
    return true;
}

bool RecordBatchWriter::Write(std::span<const std::uint8_t> batch) {
    if (failed_ || finished_)
        return false;
    if (batch.empty())
        return true;
    if (writer_ <= 0) {
        failed_ = !AppendBatch(fd_, size_, batch.data(), batch.size());
        error_ = failed_ ? errno : 0;
        return !failed_;
    }
    std::uint8_t length[kLengthBytes];
    StoreLe64(length, batch.size());
    iovec parts[2] = {{length, sizeof length},
                      {const_cast<std::uint8_t*>(batch.data()), batch.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    std::size_t left = sizeof length + batch.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a writer that is gone is a failed write, not SIGPIPE.
        const ssize_t n = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The writer is gone: its exit status says why when it finishes.
            failed_ = true;
            error_ = EIO;
            return false;
        }
        left -= static_cast<std::size_t>(n);
        auto sent = static_cast<std::size_t>(n);
        while (sent > 0 && message.msg_iovlen > 0) {
            iovec& first = message.msg_iov[0];
            const std::size_t step = std::min(sent, first.iov_len);
            first.iov_base = static_cast<std::uint8_t*>(first.iov_base) + step;
            first.iov_len -= step;
            sent -= step;
            if (first.iov_len == 0) {
                ++message.msg_iov;
                --message.msg_iovlen;
            }
        }
    }
    return true;
}

bool RecordBatchWriter::Finish() {
    if (finished_) {
        if (failed_)
            errno = error_;
        return !failed_;
    }
    finished_ = true;
    if (writer_ > 0) {
        ::close(socket_);
        socket_ = -1;
        int status = 0;
        while (::waitpid(writer_, &status, 0) < 0 && errno == EINTR) {
        }
        writer_ = -1;
        if (!WIFEXITED(status)) {
            failed_ = true;
            error_ = EIO;
        } else if (WEXITSTATUS(status) != 0) {
            failed_ = true;
            error_ = WEXITSTATUS(status);
        }
    } else if (fd_ >= 0) {
        if (::close(fd_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        fd_ = -1;
    }
    if (failed_)
        errno = error_;
    return !failed_;
}

} // namespace quillet
