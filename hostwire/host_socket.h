#pragma once

// Packets and descriptors over the driver host's Unix-domain sockets, and
// the shared memory files of its lanes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet::devmgr::wire {

// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

private:
    int fd_ = -1;
};

// Sends one packet, with up to four descriptors. False on failure (errno set).
bool SendPacket(int socket, std::span<const std::uint8_t> bytes, std::span<const int> fds = {});

// Receives one packet into `buffer` (resized to what arrived); descriptors
// that came with it go to `fds`. Returns the bytes received, 0 when the peer
// is gone, -1 on failure (errno set). A packet longer than the buffer's
// capacity is cut and reported as `truncated`.
ssize_t ReceivePacket(int socket, std::vector<std::uint8_t>& buffer, std::vector<Fd>* fds,
                      bool* truncated);

// A shared memory file mapped into this process.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // A new memory file of `bytes`, sealed against shrinking.
    static SharedMemory Create(std::size_t bytes);
    // Maps a memory file handed over by a peer. Refuses anything that is not a
    // memory file of at least `bytes` sealed against shrinking, since a file
    // that the peer could shrink would fault the mapping's reader.
    static SharedMemory Adopt(Fd fd, std::size_t bytes);

    [[nodiscard]] bool Valid() const { return data_ != nullptr; }
    [[nodiscard]] std::uint8_t* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] int Descriptor() const { return fd_.Get(); }

private:
    // Maps `bytes` of `fd` shared and read-write; invalid when mmap refuses.
    static SharedMemory Map(Fd fd, std::size_t bytes);

    Fd fd_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quillet::devmgr::wire
