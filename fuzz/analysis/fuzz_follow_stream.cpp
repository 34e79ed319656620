// Follow stream and the conversation tables over frames read from the input:
// each frame is a 2-byte big-endian length and that many bytes (cut to what is
// left). The first frame with a TCP or UDP conversation picks the stream; every
// frame then goes through the frame parser, the reassembly and the tables, and
// the chunks are turned into text and hex as the follow window does.

#include "app/analysis/conversation_table.h"
#include "app/analysis/follow_stream.h"
#include "app/analysis/stream_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    using namespace quillet::analysis;
    std::vector<ByteView> frames;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(LoadBe16(data + at), size - at - 2);
        frames.emplace_back(data + at + 2, length);
        at += 2 + length;
    }
    std::optional<FollowStream> follow;
    ConversationTable table;
    std::uint32_t number = 0;
    for (const ByteView frame : frames) {
        if (!follow) {
            if (const auto layers = ReadPacketFlow(frame)) {
                if (const auto key = StreamKeyOf(*layers))
                    follow.emplace(*key);
            }
        }
        if (follow)
            follow->AddFrame(number, frame);
        table.AddFrame(frame, static_cast<std::uint32_t>(frame.size()), number);
        ++number;
    }
    if (follow) {
        const FollowedStream stream = follow->Finish();
        std::array<std::uint64_t, 2> offsets{};
        for (const StreamChunk& chunk : stream.chunks) {
            (void)ChunkText(chunk);
            (void)ChunkHex(chunk, offsets[chunk.side == StreamSide::Client ? 0 : 1]);
        }
    }
    for (std::size_t l = 0; l < kConversationLayers; ++l) {
        for (const Conversation& c : table.Conversations(static_cast<ConversationLayer>(l)))
            (void)ConversationFilterText(c);
    }
    return 0;
}
