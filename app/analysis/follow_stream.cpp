#include "app/analysis/follow_stream.h"

#include <utility>

namespace quillet::analysis {
namespace {

std::size_t Index(StreamSide side) {
    return side == StreamSide::Client ? 0 : 1;
}

} // namespace

FollowStream::FollowStream(const StreamKey& key) {
    result_.key = key;
}

void FollowStream::AddPacket(std::uint32_t number, const PacketEntry& entry) {
    AddFrame(number, ByteView(entry.Captured()), entry.Header().link);
}

void FollowStream::AddFrame(std::uint32_t number, ByteView frame, LinkKind link) {
    const auto layers = ReadPacketFlow(frame, link);
    if (!layers)
        return;
    auto side = SideIn(result_.key, *layers);
    if (!side)
        return;
    if (!sidesFixed_) {
        // The first packet's sender is the client.
        sidesFixed_ = true;
        if (*side == StreamSide::Server) {
            std::swap(result_.key.client, result_.key.server);
            side = StreamSide::Client;
        }
    }
    if (!result_.firstNumber)
        result_.firstNumber = number;
    result_.lastNumber = number;
    result_.packets[Index(*side)] += 1;
    if (result_.key.transport == TransportKind::Tcp) {
        tcp_[Index(*side)].AddSegment(layers->sequence, layers->tcpFlags, layers->payload,
                                      result_.chunks);
        return;
    }
    if (layers->payload.empty())
        return;
    StreamChunk chunk;
    chunk.side = *side;
    chunk.bytes.assign(layers->payload.begin(), layers->payload.end());
    result_.chunks.push_back(std::move(chunk));
    result_.bytes[Index(*side)] += layers->payload.size();
}

FollowedStream FollowStream::Finish() {
    if (result_.key.transport == TransportKind::Tcp) {
        for (TcpDirection& direction : tcp_)
            direction.Finish(result_.chunks);
        result_.bytes = {tcp_[0].Delivered(), tcp_[1].Delivered()};
        result_.missing = {tcp_[0].Missing(), tcp_[1].Missing()};
    }
    return std::move(result_);
}

std::optional<StreamKey> StreamKeyOfEntry(const PacketEntry& entry) {
    const auto layers = ReadPacketFlow(ByteView(entry.Captured()), entry.Header().link);
    if (!layers)
        return std::nullopt;
    return StreamKeyOf(*layers);
}

} // namespace quillet::analysis
