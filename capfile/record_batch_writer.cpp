#include "capfile/record_batch_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {

// The memory the program shares with its writer process. Positions count
// ring bytes ever put, so they only grow; the byte at position p lives at
// bytes[p % kRingBytes]. Every field is read and written through
// std::atomic_ref (sequentially consistent), across the two processes.
struct WriterRing {
    // Written by the program: what the writer may write, and the end of the
    // last whole batch (never above published).
    alignas(64) std::uint64_t published;
    std::uint64_t committed;
    // Set by the writer before it sleeps on the socket; whoever clears it
    // sends the wake-up byte.
    std::uint32_t writerSleeping;
    // Set by the writer while it rests briefly after a write: the program
    // wakes it (clearing it, as writerSleeping) only when the ring fills.
    std::uint32_t writerResting;
    // Written by the writer: what is in the file.
    alignas(64) std::uint64_t written;
    // Set by the program before it sleeps for room, as writerSleeping.
    std::uint32_t programWaiting;
    std::uint32_t failed; // errno of the failed write, 0 while none failed
    std::uint32_t done;   // the writer has finished: failed is final
    alignas(64) std::uint8_t bytes[RecordBatchWriter::kRingBytes];
};

namespace {

constexpr int kWriterSocketFd = 3;
constexpr int kWriterFileFd = 4;
// How long the writer rests after it has written everything published,
// before it sleeps until woken: batches that come in meanwhile go out in one
// write, and a busy capture wakes the writer by no system call per batch.
constexpr int kRestMilliseconds = 5;

template <typename T>
T Load(T& field) {
    return std::atomic_ref<T>(field).load();
}
template <typename T>
void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value);
}
template <typename T>
T Exchange(T& field, T value) {
    return std::atomic_ref<T>(field).exchange(value);
}

// One byte to the other side, which sleeps on the socket.
void Wake(int socket) {
    const char byte = 0;
    while (::send(socket, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Takes the bytes that woke this side off the socket; false when the other
// side has closed its end (or is gone).
bool TakeWakeUps(int socket) {
    char bytes[64];
    for (;;) {
        const ssize_t n = ::read(socket, bytes, sizeof bytes);
        if (n > 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Writes all `size` bytes, going on after a short write; false at an error.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Cuts the file back to `size` bytes, the end of its last whole batch.
void CutBack(int fd, std::uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
        (void)::lseek(fd, static_cast<off_t>(size), SEEK_SET);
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
    CutBack(fd, size);
    errno = error;
    return false;
}

// Writes the ring's bytes from position `from` to `to`, the two parts
// around the ring's end in one call; false at an error. `from` ends where
// the file ends.
bool WriteRing(int fd, const WriterRing& ring, std::uint64_t& from, std::uint64_t to) {
    while (from < to) {
        const auto at = static_cast<std::size_t>(from % RecordBatchWriter::kRingBytes);
        const auto count = static_cast<std::size_t>(to - from);
        const std::size_t first = std::min(count, RecordBatchWriter::kRingBytes - at);
        iovec parts[2] = {{const_cast<std::uint8_t*>(ring.bytes + at), first},
                          {const_cast<std::uint8_t*>(ring.bytes), count - first}};
        const ssize_t n = ::writev(fd, parts, count > first ? 2 : 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The end of the last whole record at or below `to`, walking from the
// record that starts at `from` (the bytes between are still in the ring).
std::uint64_t WholeRecordsEnd(const WriterRing& ring, std::uint64_t from, std::uint64_t to) {
    constexpr std::uint64_t kHeader = 16; // the captured length at offset 8
    while (from + kHeader <= to) {
        std::uint32_t captured = 0;
        for (std::uint64_t i = 0; i < 4; ++i)
            captured |= std::uint32_t{ring.bytes[(from + 8 + i) % RecordBatchWriter::kRingBytes]}
                        << (8 * i);
        if (from + kHeader + captured > to)
            break;
        from += kHeader + captured;
    }
    return from;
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

// The writer process: what the program publishes, from the ring into the
// file, until the program's end of the socket closes. It runs in a copy of a
// multithreaded program right after _Fork (no fork handlers run), so it
// makes only system calls and allocates nothing. `base` is the file's size
// where the ring's position 0 goes.
[[noreturn]] void RunWriter(int socket, int file, std::uint64_t base, WriterRing& ring) {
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

    std::uint64_t written = 0; // ring bytes in the file
    std::uint64_t whole = 0;   // the end of the last whole batch in the file
    std::uint64_t records = 0; // the end of the last whole record in the file
    bool programGone = false;
    bool rested = false; // since the last write
    for (;;) {
        // committed first: it never passes published, so the batch end read
        // here is at or below what is written next.
        const std::uint64_t committed = Load(ring.committed);
        const std::uint64_t published = Load(ring.published);
        if (published != written || committed != whole) {
            std::uint64_t reached = written;
            const bool ok = WriteRing(kWriterFileFd, ring, reached, published);
            records = WholeRecordsEnd(ring, records, reached);
            if (!ok) {
                // A full disk or the file size limit: the file keeps every
                // whole record that went in. The exit status and the ring
                // tell the program why.
                const int error = errno > 0 && errno < 256 ? errno : EIO;
                CutBack(kWriterFileFd, base + records);
                Store(ring.failed, static_cast<std::uint32_t>(error));
                Store(ring.done, 1u);
                if (Exchange(ring.programWaiting, 0u) != 0)
                    Wake(kWriterSocketFd);
                ::_exit(error);
            }
            written = published;
            whole = committed;
            rested = false;
            Store(ring.written, written);
            if (Exchange(ring.programWaiting, 0u) != 0)
                Wake(kWriterSocketFd);
            continue;
        }
        if (programGone) {
            // A batch the program did not finish (a long record on its way
            // in pieces) is taken back off the file.
            if (whole != written)
                CutBack(kWriterFileFd, base + whole);
            Store(ring.done, 1u);
            ::_exit(0);
        }
        pollfd wait = {kWriterSocketFd, POLLIN, 0};
        if (!rested) {
            // A rest first: the program wakes a resting writer only once a
            // good part of the ring waits (or it finishes, which closes its
            // socket).
            rested = true;
            Store(ring.writerResting, 1u);
            if (::poll(&wait, 1, kRestMilliseconds) > 0 && !TakeWakeUps(kWriterSocketFd))
                programGone = true;
            Store(ring.writerResting, 0u);
            continue;
        }
        Store(ring.writerSleeping, 1u);
        if (Load(ring.published) != written || Load(ring.committed) != whole) {
            Store(ring.writerSleeping, 0u);
            continue;
        }
        (void)::poll(&wait, 1, -1);
        // The program finished the file, or died: what it published goes
        // in, then the writer ends.
        if (!TakeWakeUps(kWriterSocketFd))
            programGone = true;
        Store(ring.writerSleeping, 0u);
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
    if (!StartWriter())
        pending_.reserve(kBatchBytes);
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
    void* shared = ::mmap(nullptr, sizeof(WriterRing), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return false;
    auto* ring = static_cast<WriterRing*>(shared); // zero-filled: nothing published
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::munmap(shared, sizeof(WriterRing));
        return false;
    }
    const pid_t pid = StartCopy();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        ::munmap(shared, sizeof(WriterRing));
        return false;
    }
    if (pid == 0) {
        ::close(pair[0]);
        RunWriter(pair[1], fd_, size_, *ring);
    }
    (void)::setpgid(pid, pid);
    ::close(pair[1]);
    ::close(fd_);
    fd_ = -1;
    socket_ = pair[0];
    writer_ = pid;
    ring_ = ring;
    return true;
}

bool RecordBatchWriter::Fail(int error) {
    failed_ = true;
    error_ = error;
    errno = error;
    return false;
}

std::size_t RecordBatchWriter::Room() const {
    return kRingBytes - static_cast<std::size_t>(cursor_ - Load(ring_->written));
}

void RecordBatchWriter::Publish(bool whole) {
    Store(ring_->published, cursor_);
    if (whole)
        Store(ring_->committed, cursor_);
    // A resting writer goes on by itself after its rest, unless more than a
    // sixteenth of the ring waits already: large frames come in faster than
    // a rest's worth fits, and the program must not wait for room.
    const bool filling = kRingBytes - Room() >= kRingBytes / 16;
    if (Exchange(ring_->writerSleeping, 0u) != 0 ||
        (filling && Load(ring_->writerResting) != 0 && Exchange(ring_->writerResting, 0u) != 0))
        Wake(socket_);
}

bool RecordBatchWriter::WaitForRoom() {
    Store(ring_->programWaiting, 1u);
    for (;;) {
        if (const std::uint32_t error = Load(ring_->failed); error != 0) {
            Store(ring_->programWaiting, 0u);
            return Fail(static_cast<int>(error));
        }
        if (Room() > 0) {
            Store(ring_->programWaiting, 0u);
            return true;
        }
        pollfd wait = {socket_, POLLIN, 0};
        (void)::poll(&wait, 1, -1);
        if (!TakeWakeUps(socket_)) {
            // The writer is gone: its exit status says why when it finishes.
            Store(ring_->programWaiting, 0u);
            const std::uint32_t error = Load(ring_->failed);
            return Fail(error != 0 ? static_cast<int>(error) : EIO);
        }
    }
}

bool RecordBatchWriter::Put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t room = Room();
        if (room == 0) {
            // A record longer than the ring: its first part goes to the file
            // before its batch is whole.
            Publish(false);
            if (!WaitForRoom())
                return false;
            continue;
        }
        const std::size_t count = std::min(size, room);
        const auto at = static_cast<std::size_t>(cursor_ % kRingBytes);
        const std::size_t first = std::min(count, kRingBytes - at);
        std::memcpy(ring_->bytes + at, data, first);
        std::memcpy(ring_->bytes, data + first, count - first);
        cursor_ += count;
        data += count;
        size -= count;
    }
    return true;
}

bool RecordBatchWriter::Append(std::span<const std::uint8_t> header,
                               std::span<const std::uint8_t> bytes) {
    if (failed_ || finished_)
        return false;
    if (ring_ == nullptr) {
        pending_.insert(pending_.end(), header.begin(), header.end());
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        return pending_.size() < kBatchBytes || EndBatch();
    }
    if (const std::uint32_t error = Load(ring_->failed); error != 0)
        return Fail(static_cast<int>(error));
    // The records before this one make a whole batch that the writer may
    // take while this one waits for room.
    if (header.size() + bytes.size() > Room() && cursor_ != Load(ring_->published))
        Publish(true);
    if (!Put(header.data(), header.size()) || !Put(bytes.data(), bytes.size()))
        return false;
    if (cursor_ - Load(ring_->published) >= kBatchBytes)
        Publish(true);
    return true;
}

bool RecordBatchWriter::EndBatch() {
    if (failed_ || finished_)
        return false;
    if (ring_ == nullptr) {
        const bool ok = AppendBatch(fd_, size_, pending_.data(), pending_.size());
        pending_.clear();
        return ok || Fail(errno);
    }
    if (const std::uint32_t error = Load(ring_->failed); error != 0)
        return Fail(static_cast<int>(error));
    Publish(true);
    return true;
}

bool RecordBatchWriter::Finish() {
    if (finished_) {
        if (failed_)
            errno = error_;
        return !failed_;
    }
    if (!failed_)
        (void)EndBatch();
    finished_ = true;
    if (ring_ != nullptr) {
        // The end of the batches: the writer writes what is published, then
        // ends, which closes its end of the socket.
        (void)::shutdown(socket_, SHUT_WR);
        while (TakeWakeUps(socket_)) {
        }
        ::close(socket_);
        socket_ = -1;
        int status = 0;
        pid_t waited = -1;
        while ((waited = ::waitpid(writer_, &status, 0)) < 0 && errno == EINTR) {
        }
        writer_ = -1;
        // The exit status when there is one; reaped elsewhere (SIGCHLD
        // ignored), what the writer left in the ring; neither: it died.
        int result = EIO;
        if (waited > 0)
            result = !WIFEXITED(status) ? EIO : WEXITSTATUS(status);
        else if (Load(ring_->done) != 0)
            result = static_cast<int>(Load(ring_->failed));
        ::munmap(ring_, sizeof(WriterRing));
        ring_ = nullptr;
        if (result != 0 && !failed_)
            (void)Fail(result);
    } else if (fd_ >= 0) {
        if (::close(fd_) != 0 && !failed_)
            (void)Fail(errno);
        fd_ = -1;
    }
    if (failed_)
        errno = error_;
    return !failed_;
}

} // namespace quillet
