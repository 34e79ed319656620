#include "app/capture/record_walk.h"
#include "tests/capture/frames.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

std::vector<std::size_t> Offsets(const std::vector<std::uint8_t>& batch, std::size_t received,
                                 bool* stopped = nullptr) {
    RecordWalker walker(std::span<const std::uint8_t>(batch.data(), received));
    std::vector<std::size_t> offsets;
    while (auto r = walker.Next())
        offsets.push_back(r->offset);
    if (stopped != nullptr)
        *stopped = walker.Stopped();
    return offsets;
}

TEST(RecordWalk, RecordsStartOnFourByteBoundaries) {
    const auto batch =
        test::Batch({test::Record(test::OpaqueFrame(60)), test::Record(test::OpaqueFrame(61)),
                     test::Record(test::OpaqueFrame(62))});
    EXPECT_EQ(Offsets(batch, batch.size()), (std::vector<std::size_t>{0, 80, 164}));
    RecordWalker walker(batch);
    auto first = walker.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->captured.size(), 60u);
    EXPECT_EQ(first->all.size(), 80u);
}

TEST(RecordWalk, TheLastRecordNeedsNoPadding) {
    // 61 captured bytes: the record ends at 81, the padding is not in the batch.
    const auto batch = test::Record(test::OpaqueFrame(61));
    bool stopped = true;
    EXPECT_EQ(Offsets(batch, 81, &stopped), (std::vector<std::size_t>{0}));
    EXPECT_FALSE(stopped);
}

struct BadRecordCase {
    const char* name;
    std::uint16_t headerLength;
    std::uint32_t capturedLength;
    std::size_t received;
};

TEST(RecordWalk, StopsAtARecordThatDoesNotHoldTogether) {
    const BadRecordCase cases[] = {
        {"header length below 20", 12, 60, 160},
        {"header length 0", 0, 60, 160},
        {"captured bytes past the bytes received", 20, 200, 160},
        {"huge captured length", 20, 0xFFFFFFFFu, 160},
        {"header length past the bytes received", 0xFFFF, 0, 160},
        {"header cut short", 20, 60, 80 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto batch =
            test::Batch({test::Record(test::OpaqueFrame(60)), test::Record(test::OpaqueFrame(60))});
        batch.resize(160, 0);
        StoreLe32(batch.data() + 80 + 8, c.capturedLength);
        StoreLe16(batch.data() + 80 + 16, c.headerLength);
        bool stopped = false;
        EXPECT_EQ(Offsets(batch, c.received, &stopped), (std::vector<std::size_t>{0}));
        EXPECT_TRUE(stopped);
    }
}

TEST(RecordWalk, EmptyBatchHasNoRecords) {
    std::vector<std::uint8_t> none;
    bool stopped = true;
    EXPECT_TRUE(Offsets(none, 0, &stopped).empty());
    EXPECT_FALSE(stopped);
}

} // namespace
} // namespace quillet
