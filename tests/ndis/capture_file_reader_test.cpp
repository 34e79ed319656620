// Reading capture files: byte orders, time stamp units, damage.

#include "platform/ndis/capture_file_reader.h"
#include "tests/ndis/capture_file_bytes.h"

#include <gtest/gtest.h>

namespace quillet::testing {
namespace {

using ndis_detail::ParseCaptureFile;

TEST(CaptureFileReaderTest, ReadsBothByteOrdersAndTimeUnits) {
    const std::vector<FileFrame> frames = {{100, 250000, MarkedFrame(1), 0},
                                           {101, 999999, MarkedFrame(2, 20), 1514}};
    struct Case {
        std::uint32_t magic;
        std::uint64_t secondMicros; // the second frame's time stamp
    };
    const Case cases[] = {
        {0xA1B2C3D4, 101999999},
        {0xD4C3B2A1, 101999999},
        {0xA1B23C4D, 101000999}, // the same fraction read as nanoseconds
        {0x4D3CB2A1, 101000999},
    };
    for (const Case& c : cases) {
        auto file = ParseCaptureFile(CaptureFileBytes(frames, c.magic));
        ASSERT_TRUE(file) << std::hex << c.magic;
        EXPECT_EQ(file->linkType, 1u);
        EXPECT_EQ(file->snapshotLength, 65535u);
        ASSERT_EQ(file->frames.size(), 2u);
        EXPECT_FALSE(file->truncated);
        EXPECT_EQ(file->frames[1].timestampMicros, c.secondMicros);
        EXPECT_EQ(file->frames[1].capturedLength, 20u);
        EXPECT_EQ(file->frames[1].wireLength, 1514u);
        const auto bytes = file->FrameBytes(file->frames[1]);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), frames[1].bytes.begin()));
    }
}

TEST(CaptureFileReaderTest, DamageEndsTheFramesWithoutReadingPastTheEnd) {
    const auto good = CaptureFileBytes({{1, 0, MarkedFrame(1), 0}, {2, 0, MarkedFrame(2), 0}});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool parses;
        std::size_t frames;
        bool truncated;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, false, 0, false});
    cases.push_back({"header cut", {good.begin(), good.begin() + 23}, false, 0, false});
    auto badMagic = good;
    badMagic[0] ^= 1;
    cases.push_back({"bad magic", badMagic, false, 0, false});
    auto badVersion = good;
    badVersion[4] = 3;
    cases.push_back({"major version 3", badVersion, false, 0, false});
    cases.push_back({"no frames", {good.begin(), good.begin() + 24}, true, 0, false});
    cases.push_back({"record header cut", {good.begin(), good.end() - 60 - 5}, true, 1, true});
    cases.push_back({"frame cut", {good.begin(), good.end() - 1}, true, 1, true});
    auto huge = good;
    huge[24 + 8] = 0xFF;
    huge[24 + 9] = 0xFF;
    huge[24 + 10] = 0xFF;
    huge[24 + 11] = 0x7F; // captured length 0x7FFFFFFF
    cases.push_back({"lying length", huge, true, 0, true});
    for (const Case& c : cases) {
        auto file = ParseCaptureFile(c.bytes);
        ASSERT_EQ(file.ok(), c.parses) << c.what;
        if (!file)
            continue;
        EXPECT_EQ(file->frames.size(), c.frames) << c.what;
        EXPECT_EQ(file->truncated, c.truncated) << c.what;
    }
}

TEST(CaptureFileReaderTest, WireLengthIsNeverBelowTheCapturedLength) {
    auto file = ParseCaptureFile(CaptureFileBytes({{1, 0, MarkedFrame(1), 10}}));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->frames.size(), 1u);
    EXPECT_EQ(file->frames[0].wireLength, 60u);
}

TEST(CaptureFileReaderTest, MissingFile) {
    auto file = ndis_detail::ReadCaptureFile("/nonexistent/quillet/none.cap");
    EXPECT_FALSE(file);
    EXPECT_EQ(file.error(), ndis_detail::kCaptureFileUnreadable);
}

} // namespace
} // namespace quillet::testing
