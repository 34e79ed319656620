#include "cli/record_block.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace quillet::cli {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

TEST(RecordBlockTest, GrowingPastItsStorageKeepsEveryByteWritten) {
    RecordBlock block;
    block.Reserve(16);
    std::vector<std::uint8_t> expected;
    // Pieces smaller and larger than what the block holds at each step.
    for (const std::size_t count : {3u, 13u, 1u, 40u, 200u, 5u, 1000u}) {
        const auto piece = Pattern(count, static_cast<std::uint8_t>(count));
        block.Append(piece);
        expected.insert(expected.end(), piece.begin(), piece.end());
        ASSERT_EQ(std::vector<std::uint8_t>(block.Bytes().begin(), block.Bytes().end()), expected)
            << "after a piece of " << count;
    }
}

TEST(RecordBlockTest, SwappedAndClearedBlocksHoldOnlyTheirOwnBytes) {
    RecordBlock a;
    RecordBlock b;
    a.Append(Pattern(300, 1));
    b.Append(Pattern(5, 2));
    a.Swap(b);
    EXPECT_EQ(a.Size(), 5u);
    EXPECT_EQ(a.Bytes()[4], Pattern(5, 2)[4]);
    EXPECT_EQ(b.Size(), 300u);
    b.Clear();
    EXPECT_TRUE(b.Empty());
    b.Append(Pattern(2, 9));
    EXPECT_EQ(std::vector<std::uint8_t>(b.Bytes().begin(), b.Bytes().end()), Pattern(2, 9));
}

} // namespace
} // namespace quillet::cli
