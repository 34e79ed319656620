#pragma once

// The doorbell of a lane: calls and replies through the lane's memory file,
// each side waking the other with a futex, so that a call costs no socket
// message either way (host_protocol.h, kLaneDoorbellBytes, has the layout).
//
// The client writes a call message and then sets the call word to the
// call's ticket (1 for a lane's first call, then one more each time); the host copies the message
// out before it decodes it, answers, and sets the reply word to the ticket it answered. Neither
// side trusts what the other left in the block: lengths are cut to the block, messages are decoded
// as from a socket. The lane's socket stays open beside it: its end is how the client learns that
// the host is gone.

#include "hostwire/host_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillet::devmgr::wire {

class LaneDoorbell {
public:
    // The doorbell block of `memory`, a lane's memory file of
    // kLaneBulkBytes + kLaneDoorbellBytes; invalid for a shorter one.
    explicit LaneDoorbell(const SharedMemory& memory);

    [[nodiscard]] bool Valid() const { return block_ != nullptr; }

    // Client: posts `message` (at most kMaxMessageBytes) as call `ticket`.
    void PostCall(std::span<const std::uint8_t> message, std::uint32_t ticket);
    // Client: waits for the reply to `ticket` and copies it to `reply`.
    // False when the host ended the lane or `socket`, the lane's own, hung
    // up, or after `limit` (0: no limit).
    bool WaitReply(std::uint32_t ticket, int socket, std::vector<std::uint8_t>& reply,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(0));

    // Host: waits for a call after `answered`, copies it to `message` and
    // returns its ticket; nullopt once Close was called or the client hung
    // up `socket`, the lane's own.
    std::optional<std::uint32_t> WaitCall(std::uint32_t answered, int socket,
                                          std::vector<std::uint8_t>& message);
    // Host: posts the reply to `ticket`.
    void PostReply(std::span<const std::uint8_t> message, std::uint32_t ticket);
    // Host, from any thread: WaitCall returns nullopt from now on, and a
    // client waiting for a reply learns that none comes.
    void Close();

private:
    // A message at `bytes`, its length at `lengthWord`, then `ticket` at `word`, woken.
    void Post(std::size_t bytes, std::size_t lengthWord, std::size_t word,
              std::span<const std::uint8_t> message, std::uint32_t ticket);
    [[nodiscard]] std::uint32_t* Address(std::size_t offset) const;
    [[nodiscard]] std::atomic_ref<std::uint32_t> Word(std::size_t offset) const;

    std::uint8_t* block_ = nullptr;
    std::atomic<bool> closed_{false};
};

} // namespace quillet::devmgr::wire
