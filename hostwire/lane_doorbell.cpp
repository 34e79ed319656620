#include "hostwire/lane_doorbell.h"

#include "hostwire/host_protocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillet::devmgr::wire {

namespace {

constexpr std::size_t kCallWord = 0;
constexpr std::size_t kCallLength = 4;
constexpr std::size_t kReplyWord = 64;
constexpr std::size_t kReplyLength = 68;
constexpr std::size_t kClosed = 72;
constexpr std::size_t kCallBytes = 128;
constexpr std::size_t kReplyBytes = kCallBytes + kMaxMessageBytes;
static_assert(kReplyBytes + kMaxMessageBytes <= kLaneDoorbellBytes);

// How often a client waiting for a reply looks whether the host is still there.
constexpr std::chrono::milliseconds kHostCheck{200};
// How often an idle lane's thread in the host looks whether its client dropped the lane.
constexpr std::chrono::seconds kClientCheck{1};

// Shared futexes: the two sides are different processes mapping one file.
void FutexWait(std::uint32_t* word, std::uint32_t expected, const timespec* timeout) {
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, timeout, nullptr, 0);
}

void FutexWake(std::uint32_t* word) {
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// A doorbell lane's socket carries no calls: only its end (the other side
// is gone) counts. A packet waiting there is files the host sent ahead of a
// reply (Operation::MapRing), which the client takes after the reply.
bool Ended(int socket) {
    pollfd fd{socket, POLLRDHUP, 0};
    return ::poll(&fd, 1, 0) != 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

LaneDoorbell::LaneDoorbell(const SharedMemory& memory) {
    if (memory.Valid() && memory.size() >= std::size_t{kLaneBulkBytes} + kLaneDoorbellBytes)
        block_ = memory.data() + kLaneBulkBytes;
}

std::uint32_t* LaneDoorbell::Address(std::size_t offset) const {
    // The block starts on a page of its mapping and every word on a multiple
    // of four: aligned as a futex must be.
    return reinterpret_cast<std::uint32_t*>(block_ + offset);
}

std::atomic_ref<std::uint32_t> LaneDoorbell::Word(std::size_t offset) const {
    return std::atomic_ref<std::uint32_t>(*Address(offset));
}

void LaneDoorbell::Post(std::size_t bytes, std::size_t lengthWord, std::size_t word,
                        std::span<const std::uint8_t> message, std::uint32_t ticket) {
    const std::size_t length = std::min(message.size(), kMaxMessageBytes);
    if (length != 0)
        std::memcpy(block_ + bytes, message.data(), length);
    Word(lengthWord).store(static_cast<std::uint32_t>(length), std::memory_order_relaxed);
    Word(word).store(ticket, std::memory_order_seq_cst);
    FutexWake(Address(word));
}

void LaneDoorbell::PostCall(std::span<const std::uint8_t> message, std::uint32_t ticket) {
    Post(kCallBytes, kCallLength, kCallWord, message, ticket);
}

bool LaneDoorbell::WaitReply(std::uint32_t ticket, int socket, std::vector<std::uint8_t>& reply,
                             std::chrono::milliseconds limit) {
    const timespec check{0, std::chrono::nanoseconds(kHostCheck).count()};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::uint32_t answered = Word(kReplyWord).load(std::memory_order_acquire);
        if (answered == ticket)
            break;
        if (Word(kClosed).load(std::memory_order_acquire) != 0)
            return false;
        FutexWait(Address(kReplyWord), answered, &check);
        if (Word(kReplyWord).load(std::memory_order_acquire) == ticket)
            break;
        if (Ended(socket) || (limit.count() != 0 && std::chrono::steady_clock::now() >= deadline))
            return false;
    }
    const std::size_t length =
        std::min<std::size_t>(Word(kReplyLength).load(std::memory_order_relaxed), kMaxMessageBytes);
    reply.assign(block_ + kReplyBytes, block_ + kReplyBytes + length);
    return true;
}

std::optional<std::uint32_t> LaneDoorbell::WaitCall(std::uint32_t answered, int socket,
                                                    std::vector<std::uint8_t>& message) {
    const timespec check{std::chrono::seconds(kClientCheck).count(), 0};
    for (;;) {
        const std::uint32_t ticket = Word(kCallWord).load(std::memory_order_seq_cst);
        if (closed_.load(std::memory_order_seq_cst))
            return std::nullopt;
        if (ticket != answered) {
            // The host's own copy: the client may write the block at any time.
            const std::size_t length = std::min<std::size_t>(
                Word(kCallLength).load(std::memory_order_relaxed), kMaxMessageBytes);
            message.assign(block_ + kCallBytes, block_ + kCallBytes + length);
            return ticket;
        }
        FutexWait(Address(kCallWord), ticket, &check);
        if (Word(kCallWord).load(std::memory_order_seq_cst) == ticket && Ended(socket))
            return std::nullopt;
    }
}

void LaneDoorbell::PostReply(std::span<const std::uint8_t> message, std::uint32_t ticket) {
    Post(kReplyBytes, kReplyLength, kReplyWord, message, ticket);
}

void LaneDoorbell::Close() {
    closed_.store(true, std::memory_order_seq_cst);
    Word(kClosed).store(1, std::memory_order_release);
    // A change of the call word that the lane's thread cannot sleep through.
    Word(kCallWord).fetch_add(1, std::memory_order_seq_cst);
    FutexWake(Address(kCallWord));
    FutexWake(Address(kReplyWord));
}

} // namespace quillet::devmgr::wire
