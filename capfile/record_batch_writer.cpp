#include "capfile/record_batch_writer.h"

#include "base/bytes.h"

#include <algorithm>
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
// The writer's answer when the file is finished: 0 (4 bytes).
constexpr std::size_t kReplyBytes = 4;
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

// Cuts the file back to `size` bytes, the end of its last whole batch.
void CutBack(int fd, std::uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
        (void)::lseek(fd, static_cast<off_t>(size), SEEK_SET);
}

// The writer's answer on the socket: 0 once every batch is in the file, or
// the errno of the write that failed.
void Answer(std::uint32_t error) {
    std::uint8_t reply[kReplyBytes];
    StoreLe32(reply, error);
    (void)WriteAll(kWriterSocketFd, reply, sizeof reply);
}

// The writer's signals: those that end a program from the terminal or a
// polite kill are ignored (the writer ends when the program's side of the
// socket closes, after the last batch); every handler the program installed
// goes back to the default, since the program's code must not run here.
void SetWriterSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0)
            continue; // not a signal the kernel knows
        // SIGXFSZ too: past the file size limit a write fails with EFBIG,
        // and the file is cut back to its last whole record.
        const bool terminal = signal == SIGINT || signal == SIGTERM || signal == SIGHUP ||
                              signal == SIGQUIT || signal == SIGPIPE || signal == SIGTSTP ||
                              signal == SIGXFSZ;
        if (terminal)
            ::sigaction(signal, &ignore, nullptr);
        else if ((now.sa_flags & SA_SIGINFO) != 0 ||
                 (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN))
            ::sigaction(signal, &fallback, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The writer process: whole batches from the socket into the file until the
// socket ends. It runs in a copy of a multithreaded program right after
// _Fork (no fork handlers run), so it makes only system calls and allocates
// nothing: `buffer` was made before the fork. A batch that fits the buffer is
// written only once all of it is there; a longer one goes through in pieces
// and is cut back off the file should it not arrive whole.
[[noreturn]] void RunWriter(int socket, int file, std::uint64_t size, std::uint8_t* buffer,
                            std::size_t capacity) {
    // Keep only the socket and the file: nothing else of the program (its
    // terminal, its connections) stays open because of the writer.
    const int s = ::fcntl(socket, F_DUPFD, 16);
    const int f = ::fcntl(file, F_DUPFD, 16);
    if (s < 0 || f < 0 || ::dup2(s, kWriterSocketFd) < 0 || ::dup2(f, kWriterFileFd) < 0)
        ::_exit(EIO);
    ::close_range(kWriterFileFd + 1, ~0U, 0);
    ::close_range(0, kWriterSocketFd - 1, 0);
    SetWriterSignals();
    // A process group of its own (set by the program too, so that no group
    // kill falls between the fork and this): a kill of the program's group
    // (a job killed from the shell, a group timeout) does not stop it in a
    // write.
    (void)::setpgid(0, 0);
    ::prctl(PR_SET_NAME, "capture-writer", 0, 0, 0);

    for (;;) {
        std::uint8_t length[kLengthBytes];
        if (!ReadAll(kWriterSocketFd, length, sizeof length)) {
            // The program finished the file: tell it so, in case it cannot
            // learn this process's exit status.
            Answer(0);
            ::_exit(0);
        }
        const std::uint64_t batchStart = size;
        for (std::uint64_t left = LoadLe64(length); left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity));
            // A batch cut short by the program's end is dropped.
            if (!ReadAll(kWriterSocketFd, buffer, n)) {
                CutBack(kWriterFileFd, batchStart);
                ::_exit(0);
            }
            // The answer and the exit status tell the program why the
            // write failed.
            if (!AppendBatch(kWriterFileFd, size, buffer, n)) {
                const int error = errno > 0 && errno < 256 ? errno : EIO;
                CutBack(kWriterFileFd, batchStart);
                Answer(static_cast<std::uint32_t>(error));
                ::_exit(error);
            }
            left -= n;
        }
    }
}

// _Fork, not fork: no fork handler of any library runs in the copy. Under
// ThreadSanitizer fork, whose interceptor leaves the sanitizer's own state
// usable in the child (the system calls there go through it).
pid_t StartCopy() {
#if defined(__SANITIZE_THREAD__)
    return ::fork();
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return ::fork();
#else
    return ::_Fork();
#endif
#else
    return ::_Fork();
#endif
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
    const pid_t pid = StartCopy();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (pid == 0) {
        ::close(pair[0]);
        RunWriter(pair[1], fd_, size_, buffer.data(), buffer.size());
    }
    (void)::setpgid(pid, pid);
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
        // The end of the batches; the writer answers once all are written,
        // or at once after a failed write (its errno).
        (void)::shutdown(socket_, SHUT_WR);
        std::uint8_t reply[kReplyBytes];
        const bool answered = ReadAll(socket_, reply, sizeof reply);
        ::close(socket_);
        socket_ = -1;
        int status = 0;
        pid_t waited = -1;
        while ((waited = ::waitpid(writer_, &status, 0)) < 0 && errno == EINTR) {
        }
        writer_ = -1;
        // The exit status when there is one; reaped elsewhere (SIGCHLD
        // ignored), the answer; neither: the writer died.
        int result = EIO;
        if (waited > 0)
            result = !WIFEXITED(status) ? EIO : WEXITSTATUS(status);
        else if (answered)
            result = static_cast<int>(LoadLe32(reply));
        if (result != 0) {
            failed_ = true;
            error_ = result;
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
