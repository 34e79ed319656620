#pragma once

// A bounded window of bytes over a file descriptor: a regular file, a pipe, a
// FIFO, a character device or standard input. The reader asks for the next n
// bytes; the window reads more only when it must, in large blocks, and never
// holds more than its limit. A source that is not a regular file is polled
// before each read, so asking never blocks: "wait" means nothing has come yet
// (a FIFO whose writer has not appeared, a pipe between writes).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillet::capfile {

enum class SourceKind { Regular, Stream, Bytes };

enum class Fill {
    Ready, // the bytes asked for are in the window
    Wait,  // not yet: poll WaitFd() for input
    End,   // the source ended before them (the bytes there are stay)
    Error, // the source failed: see ErrorCode()
};

class ReadWindow {
public:
    // The most bytes one request may ask for: the longest block read whole.
    static constexpr std::size_t kLimit = 1u << 21;
    // How much is read at a time.
    static constexpr std::size_t kReadSize = 1u << 20;

    // Takes `fd` over (closed with the window).
    ReadWindow(int fd, SourceKind kind);
    // A window over bytes held in memory (copied): tests and fuzzing.
    explicit ReadWindow(std::span<const std::uint8_t> bytes);
    ReadWindow(ReadWindow&& other) noexcept;
    ReadWindow& operator=(ReadWindow&& other) noexcept;
    ReadWindow(const ReadWindow&) = delete;
    ReadWindow& operator=(const ReadWindow&) = delete;
    ~ReadWindow();

    // Makes `count` bytes from the current position available; more than
    // kLimit is an error (EOVERFLOW).
    Fill Need(std::size_t count);
    // The bytes available from the current position.
    [[nodiscard]] const std::uint8_t* data() const { return buffer_.data() + begin_; }
    [[nodiscard]] std::size_t Available() const { return end_ - begin_; }
    // Steps over `count` available bytes.
    void Consume(std::size_t count) {
        begin_ += count;
        offset_ += count;
    }
    // Steps over `count` bytes whether or not they are in the window yet (a
    // block the reader does not keep). Returns as Need does; on Wait the rest
    // is skipped by the next call with the remaining count from Pending().
    Fill Skip(std::size_t count);
    [[nodiscard]] std::size_t PendingSkip() const { return pendingSkip_; }

    // Back to the start of a regular file; false for any other source.
    bool Rewind();

    [[nodiscard]] SourceKind Kind() const { return kind_; }
    [[nodiscard]] int WaitFd() const { return fd_; }
    [[nodiscard]] std::uint32_t ErrorCode() const { return error_; }
    // Bytes consumed since the start (or the last Rewind).
    [[nodiscard]] std::uint64_t Offset() const { return offset_; }

private:
    Fill ReadMore();

    int fd_ = -1;
    SourceKind kind_ = SourceKind::Bytes;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t pendingSkip_ = 0;
    std::uint64_t offset_ = 0;
    bool ended_ = false;
    std::uint32_t error_ = 0;
};

} // namespace quillet::capfile
