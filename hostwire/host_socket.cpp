#include "hostwire/host_socket.h"

#include "hostwire/host_protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace quillet::devmgr::wire {
namespace {

constexpr std::size_t kMaxFds = 4;

} // namespace

void Fd::Reset() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool SendPacket(int socket, std::span<const std::uint8_t> bytes, std::span<const int> fds) {
    if (fds.size() > kMaxFds) {
        errno = EINVAL;
        return false;
    }
    iovec io{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    if (!fds.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<std::size_t>(sent) == bytes.size();
        if (errno != EINTR)
            return false;
    }
}

ssize_t ReceivePacket(int socket, std::vector<std::uint8_t>& buffer, std::vector<Fd>* fds,
                      bool* truncated) {
    // One byte more than the longest message, so that a longer one shows.
    buffer.resize(std::max(buffer.capacity(), kMaxMessageBytes + 1));
    iovec io{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    for (;;) {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (got >= 0 || errno != EINTR)
            break;
    }
    // Descriptors are taken (and so closed when unwanted) whatever the packet.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            Fd owned(fd);
            if (fds != nullptr)
                fds->push_back(std::move(owned));
        }
    }
    if (truncated != nullptr)
        *truncated = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return got;
}

SharedMemory::~SharedMemory() {
    if (data_ != nullptr)
        ::munmap(data_, size_);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr)
            ::munmap(data_, size_);
        fd_ = std::move(other.fd_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SharedMemory SharedMemory::Create(std::size_t bytes) {
    SharedMemory memory;
    Fd fd(::memfd_create("quillet-lane", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.Valid() || ::ftruncate(fd.Get(), static_cast<off_t>(bytes)) != 0 ||
        ::fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return memory;
    return Map(std::move(fd), bytes);
}

SharedMemory SharedMemory::Adopt(Fd fd, std::size_t bytes) {
    SharedMemory memory;
    if (!fd.Valid())
        return memory;
    const int seals = ::fcntl(fd.Get(), F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0)
        return memory;
    const off_t end = ::lseek(fd.Get(), 0, SEEK_END);
    if (end < 0 || static_cast<std::size_t>(end) < bytes)
        return memory;
    return Map(std::move(fd), bytes);
}

SharedMemory SharedMemory::Map(Fd fd, std::size_t bytes) {
    SharedMemory memory;
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (data == MAP_FAILED)
        return memory;
    memory.fd_ = std::move(fd);
    memory.data_ = static_cast<std::uint8_t*>(data);
    memory.size_ = bytes;
    return memory;
}

} // namespace quillet::devmgr::wire
