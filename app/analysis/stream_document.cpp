#include "app/analysis/stream_document.h"

#include "app/analysis/conversation_table.h"
#include "app/analysis/stream_text.h"

#include <array>

namespace quillet::analysis {
namespace {

std::size_t Index(StreamSide side) {
    return side == StreamSide::Client ? 0 : 1;
}

std::string EndText(const FollowedStream& stream, const StreamEnd& end) {
    const ConversationLayer layer = stream.key.transport == TransportKind::Tcp
                                        ? ConversationLayer::Tcp
                                        : ConversationLayer::Udp;
    return ConversationEndText(layer, ConversationEnd{stream.key.network, end.address, end.port});
}

std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

} // namespace

std::vector<StreamRun> StreamRuns(const FollowedStream& stream, StreamForm form) {
    std::vector<StreamRun> runs;
    runs.reserve(stream.chunks.size());
    std::array<std::uint64_t, 2> offsets{};
    for (const StreamChunk& chunk : stream.chunks) {
        std::string text = form == StreamForm::Text ? ChunkText(chunk)
                                                    : ChunkHex(chunk, offsets[Index(chunk.side)]);
        if (!runs.empty() && runs.back().side == chunk.side)
            runs.back().text += text;
        else
            runs.push_back(StreamRun{chunk.side, std::move(text)});
    }
    return runs;
}

std::string SideSummary(const FollowedStream& stream, StreamSide side) {
    const bool client = side == StreamSide::Client;
    const StreamEnd& from = client ? stream.key.client : stream.key.server;
    const StreamEnd& to = client ? stream.key.server : stream.key.client;
    const std::size_t i = Index(side);
    std::string text = EndText(stream, from) + " > " + EndText(stream, to) + ": " +
                       Count(stream.bytes[i], " byte", " bytes") + " in " +
                       Count(stream.packets[i], " packet", " packets");
    if (stream.missing[i] != 0)
        text += ", " + Count(stream.missing[i], " byte", " bytes") + " missing";
    return text;
}

std::string StreamTitle(const FollowedStream& stream) {
    return stream.key.transport == TransportKind::Tcp ? "Follow TCP Stream" : "Follow UDP Stream";
}

} // namespace quillet::analysis
