#include "app/analysis/packet_flow.h"
#include "app/analysis/stream_text.h"
#include "app/analysis/tcp_reassembly.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet::analysis {
namespace {

struct Segment {
    std::uint32_t sequence;
    std::uint8_t flags;
    std::string data;
};

// The direction's text, gaps written as GapText, after every segment and Finish.
std::string Reassemble(const std::vector<Segment>& segments, std::uint64_t* missing = nullptr) {
    TcpDirection direction(StreamSide::Client);
    std::vector<StreamChunk> chunks;
    for (const Segment& s : segments) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data.data());
        direction.AddSegment(s.sequence, s.flags, std::span<const std::uint8_t>(p, s.data.size()),
                             chunks);
    }
    direction.Finish(chunks);
    std::string text;
    for (const StreamChunk& chunk : chunks)
        text += chunk.Gap() ? GapText(chunk.missing)
                            : std::string(chunk.bytes.begin(), chunk.bytes.end());
    if (missing != nullptr)
        *missing = direction.Missing();
    return text;
}

TEST(TcpReassembly, PutsSegmentsInSequenceOrder) {
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        std::string text;
    };
    const std::uint32_t wrap = 0xFFFFFFFEu;
    const Case cases[] = {
        {"InOrder", {{100, 0x18, "GET "}, {104, 0x18, "/ HTTP"}}, "GET / HTTP"},
        {"SynTakesOneNumber", {{99, kTcpSyn, ""}, {100, 0x18, "ab"}, {102, 0x18, "cd"}}, "abcd"},
        {"OutOfOrderWaits", {{100, 0x18, "ab"}, {104, 0x18, "ef"}, {102, 0x18, "cd"}}, "abcdef"},
        {"RetransmissionOnce",
         {{100, 0x18, "ab"}, {102, 0x18, "cd"}, {100, 0x18, "ab"}, {102, 0x18, "cd"}},
         "abcd"},
        {"OverlapGivesOnlyTheNewBytes", {{100, 0x18, "abc"}, {101, 0x18, "bcdef"}}, "abcdef"},
        {"WaitingOverlapsAreTrimmed",
         {{100, 0x18, "a"}, {103, 0x18, "defg"}, {102, 0x18, "cde"}, {101, 0x18, "b"}},
         "abcdefg"},
        {"AWaitingSegmentSentAgainLongerKeepsTheLonger",
         {{100, 0x18, "a"}, {102, 0x18, "c"}, {102, 0x18, "cde"}, {101, 0x18, "b"}},
         "abcde"},
        {"SequenceNumbersWrap",
         {{wrap, 0x18, "ab"}, {wrap + 2, 0x18, "cd"}, {wrap + 4, 0x18, "ef"}},
         "abcdef"},
        {"SegmentsBeforeTheStartAreOld",
         {{99, kTcpSyn, ""}, {90, 0x18, "old"}, {100, 0x18, "new"}},
         "new"},
        {"AHoleNeverFilledIsAGap",
         {{100, 0x18, "ab"}, {110, 0x18, "xy"}},
         "ab[8 bytes missing]\nxy"},
        {"KeepAlivesAndAcksAddNothing",
         {{100, 0x18, "ab"}, {102, 0x10, ""}, {101, 0x10, "b"}, {102, 0x18, "c"}},
         "abc"},
        {"NothingBeforeTheFirstDataOrSyn", {{50, 0x10, ""}, {100, 0x18, "a"}}, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reassemble(c.segments), c.text) << c.name;
}

TEST(TcpReassembly, GapsAreCounted) {
    std::uint64_t missing = 0;
    EXPECT_EQ(Reassemble({{1, 0x18, "a"}, {5, 0x18, "e"}, {10, 0x18, "j"}}, &missing),
              "a[3 bytes missing]\ne[4 bytes missing]\nj");
    EXPECT_EQ(missing, 7u);
}

TEST(TcpReassembly, TooMuchWaitingBehindAHoleGivesItUp) {
    // The bytes behind a hole are given with the gap before them once more
    // than kMostWaiting wait, without waiting for the end.
    TcpDirection direction(StreamSide::Server);
    std::vector<StreamChunk> chunks;
    const std::vector<std::uint8_t> block(64 * 1024, 'x');
    direction.AddSegment(0, 0x18, block, chunks);
    std::uint32_t at = 2 * 64 * 1024; // one block lost
    for (std::size_t waited = 0; waited <= TcpDirection::kMostWaiting; waited += block.size()) {
        direction.AddSegment(at, 0x18, block, chunks);
        at += static_cast<std::uint32_t>(block.size());
    }
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].bytes.size(), block.size());
    EXPECT_EQ(chunks[1].missing, block.size());
    EXPECT_EQ(direction.Delivered() + block.size(), at);
    EXPECT_EQ(direction.Missing(), block.size());
    EXPECT_EQ(chunks.back().side, StreamSide::Server);
}

} // namespace
} // namespace quillet::analysis
