// The hex dump at the end of every listing.

#include "app/decode/hex_dump.h"
#include "tests/decode/frame_builder.h"

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

std::vector<std::string> Dump(const Bytes& bytes) {
    DetailLines lines;
    HexDump(lines, ByteView(bytes.data(), bytes.size()));
    return lines.Lines();
}

TEST(HexDump, FullLinesPartialLinesAndUpperCase) {
    Bytes start = {0x00, 0x0a, 0x95, 0x9d, 0x68, 0x16, 0x00, 0x0b};
    EXPECT_EQ(Dump(start),
              (std::vector<std::string>{" ", "0000:00 0A 95 9D 68 16 00 0B ....H..."}));

    Bytes nine = Cat({start, {0x7e}});
    EXPECT_EQ(Dump(nine)[2], "0008:7E " + std::string(21, ' ') + "~");

    // 58 bytes ending in "ab": the last line holds 2 bytes at 0x38, 18 filler
    // spaces, and the characters in upper case.
    Bytes tail = Cat({Repeat(0x20, 56), {'a', 'b'}});
    std::vector<std::string> lines = Dump(tail);
    ASSERT_EQ(lines.size(), 1u + 8);
    EXPECT_EQ(lines[8], "0038:61 62 " + std::string(18, ' ') + "AB");
    EXPECT_EQ(lines[1], "0000:20 20 20 20 20 20 20 20         ");

    EXPECT_EQ(
        Dump({0x1f, 0x7f, 0x80, 0xff, 'z'}),
        (std::vector<std::string>{" ", "0000:1F 7F 80 FF 7A " + std::string(9, ' ') + "....Z"}));
    EXPECT_EQ(Dump({}), (std::vector<std::string>{" "}));
}

TEST(HexDump, OffsetsGrowPastFourDigits) {
    Bytes big(0x10008, 0x41);
    std::vector<std::string> lines = Dump(big);
    ASSERT_EQ(lines.size(), 1u + 0x2001);
    EXPECT_EQ(lines[0x1fff].substr(0, 5), "FFF0:");
    EXPECT_EQ(lines.back().substr(0, 6), "10000:");
}

} // namespace
} // namespace quillet::test
