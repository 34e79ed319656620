#include "capfile/read_window.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace quillet::capfile {

ReadWindow::ReadWindow(int fd, SourceKind kind) : fd_(fd), kind_(kind) {
    buffer_.resize(kReadSize);
    // A pipe holds 64 KiB unless asked for more: its writer and this reader
    // would take turns (two wake-ups) every 64 KiB. It is asked to hold what
    // one read takes; a source that is no pipe, or a system limit below
    // that, leaves it as it is.
    if (kind == SourceKind::Stream)
        (void)::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(kReadSize));
}

ReadWindow::ReadWindow(std::span<const std::uint8_t> bytes)
    : kind_(SourceKind::Bytes), buffer_(bytes.begin(), bytes.end()), end_(bytes.size()),
      ended_(true) {}

ReadWindow::ReadWindow(ReadWindow&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), kind_(other.kind_), buffer_(std::move(other.buffer_)),
      begin_(other.begin_), end_(other.end_), pendingSkip_(other.pendingSkip_),
      offset_(other.offset_), ended_(other.ended_), error_(other.error_) {}

ReadWindow& ReadWindow::operator=(ReadWindow&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        kind_ = other.kind_;
        buffer_ = std::move(other.buffer_);
        begin_ = other.begin_;
        end_ = other.end_;
        pendingSkip_ = other.pendingSkip_;
        offset_ = other.offset_;
        ended_ = other.ended_;
        error_ = other.error_;
    }
    return *this;
}

ReadWindow::~ReadWindow() {
    if (fd_ >= 0)
        ::close(fd_);
}

Fill ReadWindow::ReadMore() {
    if (error_ != 0)
        return Fill::Error;
    if (ended_)
        return Fill::End;
    // Keep the unread bytes and make room behind them.
    if (begin_ > 0 && (buffer_.size() - end_ < kReadSize / 4 || begin_ == end_)) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() - end_ < kReadSize / 4 && buffer_.size() < kLimit + kReadSize)
        buffer_.resize(std::min(buffer_.size() * 2, kLimit + kReadSize));
    if (kind_ == SourceKind::Stream) {
        // Readable, or its writer gone (then read() says so with 0).
        pollfd p{fd_, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            error_ = static_cast<std::uint32_t>(errno);
            return Fill::Error;
        }
        if (ready == 0)
            return Fill::Wait;
        if ((p.revents & POLLNVAL) != 0) {
            error_ = EBADF;
            return Fill::Error;
        }
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return Fill::Ready;
        }
        if (n == 0) {
            ended_ = true;
            return Fill::End;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Fill::Wait;
        error_ = static_cast<std::uint32_t>(errno);
        return Fill::Error;
    }
}

Fill ReadWindow::Need(std::size_t count) {
    if (count > kLimit) {
        // The readers never ask for more; a request that did would not fit.
        error_ = EOVERFLOW;
        return Fill::Error;
    }
    while (end_ - begin_ < count) {
        const Fill f = ReadMore();
        if (f != Fill::Ready)
            return f;
    }
    return Fill::Ready;
}

Fill ReadWindow::Skip(std::size_t count) {
    pendingSkip_ = count;
    while (pendingSkip_ > 0) {
        if (begin_ == end_) {
            const Fill f = ReadMore();
            if (f != Fill::Ready)
                return f;
        }
        const std::size_t step = std::min(pendingSkip_, end_ - begin_);
        Consume(step);
        pendingSkip_ -= step;
    }
    return Fill::Ready;
}

bool ReadWindow::Rewind() {
    if (kind_ == SourceKind::Bytes) {
        // The bytes are all still there: the window never drops them.
        begin_ = 0;
        offset_ = 0;
        pendingSkip_ = 0;
        return true;
    }
    if (kind_ != SourceKind::Regular || ::lseek(fd_, 0, SEEK_SET) != 0)
        return false;
    begin_ = end_ = 0;
    offset_ = 0;
    pendingSkip_ = 0;
    ended_ = false;
    error_ = 0;
    return true;
}

} // namespace quillet::capfile
