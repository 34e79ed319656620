#pragma once

// Follow stream: the payload of one TCP or UDP conversation, both directions
// in the order they were sent. The caller feeds the stored packets oldest
// first (a slice at a time, see PacketStore::VisitFrom); TCP is put in order
// by sequence number per direction, UDP datagrams are taken as they came.

#include "app/analysis/stream_chunk.h"
#include "app/analysis/stream_key.h"
#include "app/analysis/tcp_reassembly.h"
#include "app/capture/packet_entry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillet::analysis {

struct FollowedStream {
    StreamKey key;
    std::vector<StreamChunk> chunks;
    // Indexed by StreamSide: payload bytes given, bytes missing, packets.
    std::array<std::uint64_t, 2> bytes{};
    std::array<std::uint64_t, 2> missing{};
    std::array<std::uint64_t, 2> packets{};
    // The store's numbers of the first and last packets of the conversation.
    std::optional<std::uint32_t> firstNumber;
    std::optional<std::uint32_t> lastNumber;
};

class FollowStream {
public:
    // Follows the conversation of `key`; whoever sent its first packet fed
    // becomes the client.
    explicit FollowStream(const StreamKey& key);

    // One stored packet; packets of other conversations are passed over.
    void AddPacket(std::uint32_t number, const PacketEntry& entry);
    void AddFrame(std::uint32_t number, ByteView frame, LinkKind link = LinkKind::Ethernet);

    // Ends the walk: what TCP still holds behind holes is given with gaps.
    [[nodiscard]] FollowedStream Finish();

private:
    FollowedStream result_;
    bool sidesFixed_ = false;
    std::array<TcpDirection, 2> tcp_{TcpDirection(StreamSide::Client),
                                     TcpDirection(StreamSide::Server)};
};

// The conversation the stored packet belongs to; nullopt when it is neither
// TCP nor UDP over IP.
[[nodiscard]] std::optional<StreamKey> StreamKeyOfEntry(const PacketEntry& entry);

} // namespace quillet::analysis
