#include "abi/control_codes.h"
#include "driver/filter/filter_program.h"
#include "driver/record_ring.h"
#include "tests/driver/ring_test_support.h"
#include "tests/support/thread_state.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace quillet::driver {
namespace {

using namespace bpf;
using testing::IndicateFrame;
using testing::IsSequencedFramePrefix;
using testing::Record;
using testing::SequencedFrame;
using testing::StoreFrame;
using testing::WalkRecords;

std::vector<std::uint8_t> Program(std::vector<FilterInstruction> instructions) {
    return EncodeFilterProgram(instructions);
}

// A program keeping `bytes` bytes of every frame.
std::vector<std::uint8_t> Keep(std::uint32_t bytes) {
    return Program({Stmt(kRet | kK, bytes)});
}

class RingTest : public ::testing::Test {
protected:
    // Reads once into a buffer of `length` bytes; the records, or a failure.
    std::vector<Record> ReadRecords(std::uint32_t length, std::uint32_t* count = nullptr) {
        std::vector<std::uint8_t> out(length);
        const std::optional<std::uint32_t> copied = ring.Read(out.data(), length);
        EXPECT_TRUE(copied.has_value());
        if (!copied)
            return {};
        if (count != nullptr)
            *count = *copied;
        bool ok = false;
        std::vector<Record> records = WalkRecords({out.data(), *copied}, &ok);
        EXPECT_TRUE(ok);
        return records;
    }

    void SetUp() override { ring.SetReadTimeout(kReadNeverWaits); }

    LocalReadSignal signal;
    RecordRing ring{signal};
};

TEST_F(RingTest, WithoutProgramEveryFrameKeepsHeaderAndLookahead) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    // The packet is 200 bytes after the header; only 50 are in the lookahead.
    const std::vector<std::uint8_t> frame = SequencedFrame(7, 64);
    Indication indication{frame.data(), 14, frame.data() + 14, 50, 200};
    testing::FixedClock clock;
    ASSERT_EQ(ring.Indicate(indication, clock), kNdisStatusSuccess);

    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].header.capturedLength, 64u);
    EXPECT_EQ(records[0].header.wireLength, 214u);
    EXPECT_EQ(records[0].header.headerLength, 20u);
    EXPECT_EQ(records[0].header.seconds, 1700000000u);
    EXPECT_EQ(records[0].header.microseconds, 250000u);
    EXPECT_EQ(records[0].bytes, frame);
}

TEST_F(RingTest, ProgramResultCutsTheRecordToTheHeaderBytes) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ASSERT_TRUE(ring.SetProgram(Keep(10)));
    const std::vector<std::uint8_t> frame = SequencedFrame(3, 60);
    ASSERT_EQ(IndicateFrame(ring, frame), kNdisStatusSuccess);
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, std::vector<std::uint8_t>(frame.begin(), frame.begin() + 10));
    EXPECT_EQ(records[0].header.wireLength, 60u);
}

// The record keeps the indicated frame's link kind in its header's last two
// bytes; an Ethernet frame's are 0, as they always were.
TEST_F(RingTest, RecordsKeepTheirFramesLinkKind) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    const std::vector<std::uint8_t> frame = SequencedFrame(1, 60);
    testing::FixedClock clock;
    for (LinkKind link : {LinkKind::LinuxCooked2, LinkKind::Ethernet}) {
        Indication indication = testing::WholeFrame(frame, 14);
        indication.link = link;
        ASSERT_EQ(ring.Indicate(indication, clock), kNdisStatusSuccess);
    }
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].header.link, LinkKind::LinuxCooked2);
    EXPECT_EQ(records[1].header.link, LinkKind::Ethernet);
    EXPECT_EQ(records[1].bytes, frame);
}

// A frame its source stamped takes the time of its arrival counter; one
// without a stamp takes the clock's time now.
TEST_F(RingTest, StampedFramesTakeTheTimeOfTheirArrival) {
    class CountingClock final : public RecordClock {
    public:
        CaptureTime Now() override { return {42, 7}; }
        CaptureTime At(std::uint64_t counter) override {
            return {static_cast<std::uint32_t>(counter / 1000000),
                    static_cast<std::uint32_t>(counter % 1000000)};
        }
    };
    ASSERT_TRUE(ring.SetBufferSize(4096));
    const std::vector<std::uint8_t> frame = SequencedFrame(1, 60);
    CountingClock clock;
    for (const std::uint64_t arrival : {std::uint64_t{5000123}, std::uint64_t{0}}) {
        Indication indication = testing::WholeFrame(frame, 14);
        indication.arrivalCounter = arrival;
        ASSERT_EQ(ring.Indicate(indication, clock), kNdisStatusSuccess);
    }
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].header.seconds, 5u);
    EXPECT_EQ(records[0].header.microseconds, 123u);
    EXPECT_EQ(records[1].header.seconds, 42u);
    EXPECT_EQ(records[1].header.microseconds, 7u);
}

TEST_F(RingTest, HugeSnapshotLengthIsCutToTheFrameAndChecksRoomWithItsStride) {
    // A snapshot length near 2^32 must not wrap the room computation.
    ASSERT_TRUE(ring.SetBufferSize(100));
    ASSERT_TRUE(ring.SetProgram(Keep(0xFFFFFFF0)));
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusSuccess); // stride 80
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(2, 60)), kNdisStatusNotAccepted);
    EXPECT_TRUE(ring.CheckInvariants());
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].header.capturedLength, 60u);
}

TEST_F(RingTest, LookaheadElsewhereInMemoryIsFilteredAndCopiedInTwoParts) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    // Keep the frame only if the 16-bit word at 13 (straddling the header's
    // end) is 0xABCD, and then keep 16 bytes.
    ASSERT_TRUE(
        ring.SetProgram(Program({Stmt(kLd | kH | kAbs, 13), Jump(kJmp | kJeq | kK, 0xABCD, 0, 1),
                                 Stmt(kRet | kK, 16), Stmt(kRet | kK, 0)})));
    std::vector<std::uint8_t> header(14, 0x11);
    header[13] = 0xAB;
    std::vector<std::uint8_t> lookahead = {0xCD, 2, 3, 4, 5, 6, 7, 8};
    Indication indication{header.data(), 14, lookahead.data(), 8, 8};
    testing::FixedClock clock;
    ASSERT_EQ(ring.Indicate(indication, clock), kNdisStatusSuccess);
    lookahead[0] = 0xCE;
    EXPECT_EQ(ring.Indicate(indication, clock), kNdisStatusNotAccepted);

    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 1u);
    std::vector<std::uint8_t> expected = header;
    expected.insert(expected.end(), {0xCD, 2});
    EXPECT_EQ(records[0].bytes, expected);
}

TEST_F(RingTest, WithoutBufferEveryFrameIsRejected) {
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusNotAccepted);
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ASSERT_TRUE(ring.SetBufferSize(0));
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusNotAccepted);
    EXPECT_EQ(ReadRecords(4096).size(), 0u);
}

TEST_F(RingTest, ReadRefusesBuffersBelow14Bytes) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    std::uint8_t out[14];
    EXPECT_FALSE(ring.Read(out, 13).has_value());
    EXPECT_EQ(ring.Read(out, 14), 0u);
}

TEST_F(RingTest, BufferSmallerThanTheFirstRecordCopiesNothingAndKeepsIt) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusSuccess); // stride 80
    std::uint32_t count = 99;
    EXPECT_EQ(ReadRecords(79, &count).size(), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadRecords(80).size(), 1u);
}

TEST_F(RingTest, ReadsHandOutWholeRecordsOnly) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    for (std::uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    // 5 records of stride 80; 250 bytes hold three of them.
    std::vector<Record> first = ReadRecords(250);
    ASSERT_EQ(first.size(), 3u);
    std::vector<Record> second = ReadRecords(250);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(IsSequencedFramePrefix(first[0].bytes, 0));
    EXPECT_TRUE(IsSequencedFramePrefix(second[1].bytes, 4));
    EXPECT_EQ(ring.CurrentOffsets().read, ring.CurrentOffsets().write);
}

TEST_F(RingTest, WriterWrapsToTheStartWhenTheRecordFitsBelowTheReader) {
    ASSERT_TRUE(ring.SetBufferSize(400));
    // Strides of 80: records at 0, 80, 160, 240; 320 + 80 reaches the end and
    // the reader is at 0, so the fifth is dropped.
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(4, 60)), kNdisStatusNotAccepted);
    EXPECT_EQ(ring.CurrentOffsets().write, 320u);

    ASSERT_EQ(ReadRecords(160).size(), 2u); // reader at 160
    // Now the record goes to offset 0, below the reader.
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(5, 60)), kNdisStatusSuccess);
    EXPECT_EQ(ring.CurrentOffsets().write, 80u);
    EXPECT_EQ(ring.CurrentOffsets().end, 320u);
    // 80 + 80 = 160 would reach the reader: dropped, so that the ring never
    // looks empty while it holds records.
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(6, 60)), kNdisStatusNotAccepted);
    EXPECT_TRUE(ring.CheckInvariants());

    // The records above the wrap come first, then the one at the start.
    const std::vector<Record> upper = ReadRecords(4096);
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_TRUE(IsSequencedFramePrefix(upper[0].bytes, 2));
    EXPECT_TRUE(IsSequencedFramePrefix(upper[1].bytes, 3));
    EXPECT_EQ(ring.CurrentOffsets().read, 0u);
    const std::vector<Record> lower = ReadRecords(4096);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(lower[0].bytes, 5));
}

TEST_F(RingTest, ReaderAtTheEndOffsetAfterAWrapMovesToTheStartWithAnEmptyRead) {
    ASSERT_TRUE(ring.SetBufferSize(400));
    for (std::uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    ASSERT_EQ(ReadRecords(4096).size(), 4u); // reader = writer = 320
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(4, 60)), kNdisStatusSuccess); // wraps to 0
    ASSERT_EQ(ring.CurrentOffsets().write, 80u);

    std::uint32_t count = 99;
    EXPECT_EQ(ReadRecords(4096, &count).size(), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ring.CurrentOffsets().read, 0u);
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(records[0].bytes, 4));
}

TEST_F(RingTest, WrappedReadCollectsAcrossTheEndWhenTheUpperPartDoesNotFitAtOnce) {
    ASSERT_TRUE(ring.SetBufferSize(480));
    for (std::uint32_t i = 0; i < 5; ++i) // at 0 ... 320
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    ASSERT_EQ(ReadRecords(160).size(), 2u); // reader at 160, 240 bytes above it
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(5, 60)), kNdisStatusSuccess); // wraps to 0
    // A 240-byte read takes the upper part whole and continues at 0, where
    // the next record no longer fits.
    const std::vector<Record> records = ReadRecords(240);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(IsSequencedFramePrefix(records[0].bytes, 2));
    EXPECT_TRUE(IsSequencedFramePrefix(records[2].bytes, 4));
    EXPECT_EQ(ring.CurrentOffsets().read, 0u);
    const std::vector<Record> rest = ReadRecords(240);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(rest[0].bytes, 5));
}

TEST_F(RingTest, TinySnapshotNeverLetsTheWriterReachTheReader) {
    // Records of snapshot 1 take 24 bytes although 1 + 20 is 21: checking room
    // with 21 would let the writer land exactly on the reader and the ring
    // would look empty with every record unread.
    ASSERT_TRUE(ring.SetBufferSize(100));
    ASSERT_TRUE(ring.SetProgram(Keep(1)));
    for (std::uint32_t i = 0; i < 4; ++i) // at 0, 24, 48, 72
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    ASSERT_EQ(ReadRecords(48).size(), 2u);                                     // reader at 48
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(4, 60)), kNdisStatusSuccess); // wraps to 0
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(5, 60)), kNdisStatusNotAccepted);
    EXPECT_NE(ring.CurrentOffsets().write, ring.CurrentOffsets().read);
    EXPECT_TRUE(ring.CheckInvariants());
    EXPECT_EQ(ReadRecords(4096).size() + ReadRecords(4096).size(), 3u);
}

TEST_F(RingTest, RecordsNeverRunPastABufferSizeThatIsNotAMultipleOf4) {
    // In a 95-byte ring the fourth 24-byte record would end at 96.
    ASSERT_TRUE(ring.SetBufferSize(95));
    ASSERT_TRUE(ring.SetProgram(Keep(1)));
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(3, 60)), kNdisStatusNotAccepted);
    EXPECT_TRUE(ring.CheckInvariants());
    EXPECT_EQ(ReadRecords(4096).size(), 3u);
}

TEST_F(RingTest, WriterBehindTheReaderNeverJumpsBackOverUnreadRecords) {
    ASSERT_TRUE(ring.SetBufferSize(400));
    // Stride-40 records at 0 ... 320; the reader takes eight, standing at 320.
    for (std::uint32_t i = 0; i < 9; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 20)), kNdisStatusSuccess);
    ASSERT_EQ(ReadRecords(320).size(), 8u);
    // Five more wrap to 0 and fill up to 200, below the reader.
    for (std::uint32_t i = 9; i < 14; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 20)), kNdisStatusSuccess);
    ASSERT_EQ(ring.CurrentOffsets().write, 200u);
    // A 220-byte record passes the buffer's end from 200 and would fit at 0
    // below the reader, but 0 ... 200 holds unread records: it is dropped.
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(99, 200)), kNdisStatusNotAccepted);
    EXPECT_TRUE(ring.CheckInvariants());

    std::vector<Record> records = ReadRecords(4096);
    std::vector<Record> lower = ReadRecords(4096);
    records.insert(records.end(), lower.begin(), lower.end());
    ASSERT_EQ(records.size(), 6u);
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(IsSequencedFramePrefix(records[i].bytes, 8 + i)) << i;
}

TEST_F(RingTest, InstallingAProgramOrABufferEmptiesTheRing) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusSuccess);
    ASSERT_TRUE(ring.SetProgram(Keep(8)));
    EXPECT_EQ(ReadRecords(4096).size(), 0u);
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(2, 60)), kNdisStatusSuccess);
    ASSERT_TRUE(ring.SetBufferSize(2048));
    EXPECT_EQ(ReadRecords(4096).size(), 0u);
    EXPECT_TRUE(ring.HasProgram());
}

TEST_F(RingTest, InvalidProgramLeavesNoProgramAndKeepsWholeFrames) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ASSERT_TRUE(ring.SetProgram(Keep(8)));
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusSuccess);
    EXPECT_FALSE(ring.SetProgram(Program({Stmt(kLd | kImm, 1)}))); // does not end with RET
    EXPECT_FALSE(ring.HasProgram());
    EXPECT_FALSE(ring.SetProgram({}));
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(2, 60)), kNdisStatusSuccess);
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].header.capturedLength, 8u);
    EXPECT_EQ(records[1].header.capturedLength, 60u);
}

TEST_F(RingTest, ReceivePathSignalsOnlyAboveMinimumToCopy) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ring.SetMinToCopy(100);
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusSuccess); // 80 waiting
    EXPECT_FALSE(signal.IsSet());
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(2, 60)), kNdisStatusSuccess); // 160 waiting
    EXPECT_TRUE(signal.IsSet());
}

TEST_F(RingTest, BatchedFramesWakeTheReaderOnceAtTheBatchsEnd) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    for (std::uint32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(StoreFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
        EXPECT_FALSE(signal.IsSet()) << "frame " << i;
    }
    ring.SignalReader();
    EXPECT_TRUE(signal.IsSet());
    EXPECT_EQ(ReadRecords(4096).size(), 3u);

    // The batch's end follows minimum-to-copy as a single frame would.
    ring.SetMinToCopy(100);
    ASSERT_EQ(StoreFrame(ring, SequencedFrame(4, 60)), kNdisStatusSuccess); // 80 waiting
    signal.Reset();
    ring.SignalReader();
    EXPECT_FALSE(signal.IsSet());
    ASSERT_EQ(StoreFrame(ring, SequencedFrame(5, 60)), kNdisStatusSuccess); // 160 waiting
    ring.SignalReader();
    EXPECT_TRUE(signal.IsSet());
}

// The frames of a batch take the receive path's side of the ring once and
// hold it until the batch ends: the reader goes on reading meanwhile, and a
// buffer replacement waits for the batch's end.
TEST_F(RingTest, ABatchHoldsTheReceivePathsSideUntilItsEnd) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    testing::FixedClock clock;
    const auto first = SequencedFrame(1, 60);
    const auto second = SequencedFrame(2, 60);
    ASSERT_EQ(ring.StoreInBatch(testing::WholeFrame(first), clock), kNdisStatusSuccess);
    ASSERT_EQ(ring.StoreInBatch(testing::WholeFrame(second), clock), kNdisStatusSuccess);
    EXPECT_EQ(ReadRecords(4096).size(), 2u);

    std::atomic<pid_t> replacer{0};
    std::atomic<bool> replaced{false};
    std::thread replace([&] {
        replacer = quillet::testing::ThreadId();
        EXPECT_TRUE(ring.SetBufferSize(8192));
        replaced = true;
    });
    while (replacer.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(quillet::testing::WaitUntilAsleep(replacer.load()));
    EXPECT_FALSE(replaced.load()) << "replaced the buffer under a batch";
    ring.EndBatch();
    replace.join();
    EXPECT_EQ(ring.CurrentOffsets().size, 8192u);

    ring.EndBatch(); // no batch open: nothing to let go
    ASSERT_EQ(ring.StoreInBatch(testing::WholeFrame(first), clock), kNdisStatusSuccess);
    ring.EndBatch();
    EXPECT_TRUE(ring.CheckInvariants());
    EXPECT_EQ(ReadRecords(4096).size(), 1u);
}

TEST_F(RingTest, LongBatchOfLargeFramesWakesTheReaderAsItGoes) {
    ASSERT_TRUE(ring.SetBufferSize(524288));
    std::uint32_t stored = 0;
    while (!signal.IsSet()) {
        ASSERT_EQ(StoreFrame(ring, SequencedFrame(stored, 1514)), kNdisStatusSuccess);
        ++stored;
        ASSERT_LE(stored * 1536, RecordRing::kWakeBytes + 1536) << "no wake within the batch";
    }
    EXPECT_GE(stored * 1536, RecordRing::kWakeBytes);
    EXPECT_EQ(ReadRecords(65536).size(), stored);
}

TEST_F(RingTest, WaitingReadWakesAtTheEndOfABatch) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ring.SetReadTimeout(10000);
    std::atomic<bool> batchEnded{false};
    std::thread producer([&] {
        for (std::uint32_t i = 1; i <= 4; ++i)
            StoreFrame(ring, SequencedFrame(i, 60));
        batchEnded = true;
        ring.SignalReader();
    });
    const std::vector<Record> records = ReadRecords(4096);
    producer.join();
    EXPECT_TRUE(batchEnded.load());
    EXPECT_GE(records.size(), 1u);
}

TEST_F(RingTest, FramesWithoutRoomAreCountedOthersAreNot) {
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusNotAccepted); // no buffer
    ASSERT_TRUE(ring.SetBufferSize(256));
    // Strides of 80: three fit, the fourth neither before the end nor below
    // the reader, standing at 0.
    for (std::uint32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(4, 60)), kNdisStatusNotAccepted);
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(5, 60)), kNdisStatusNotAccepted);
    EXPECT_EQ(ring.RefusedFrames(), 2u);

    // Rejected by the program: not a loss.
    ASSERT_TRUE(ring.SetProgram(Keep(0)));
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(6, 60)), kNdisStatusNotAccepted);
    // Behind a wrapped writer, the record would reach the reader.
    ASSERT_TRUE(ring.SetProgram(Keep(0xFFFFFFFF)));
    for (std::uint32_t i = 7; i <= 9; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
    ASSERT_EQ(ReadRecords(100).size(), 1u);                                     // reader at 80
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(10, 40)), kNdisStatusSuccess); // 60 at 0
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(11, 60)), kNdisStatusNotAccepted);
    // A buffer replacement empties the ring but keeps the count.
    ASSERT_TRUE(ring.SetBufferSize(4096));
    EXPECT_EQ(ring.RefusedFrames(), 3u);
}

// Fills a 256-byte ring with three records of 60-byte frames.
void Fill(RecordRing& ring) {
    ASSERT_TRUE(ring.SetBufferSize(256));
    for (std::uint32_t i = 1; i <= 3; ++i)
        ASSERT_EQ(IndicateFrame(ring, SequencedFrame(i, 60)), kNdisStatusSuccess);
}

void AwaitWaiter(const RecordRing& ring) {
    while (!ring.WaitingForRoom())
        std::this_thread::yield();
}

TEST_F(RingTest, FrameThatMayWaitForRoomGetsItWhenTheReaderReads) {
    Fill(ring);
    ring.SetRoomWait(60000);
    std::atomic<std::uint32_t> status{0};
    std::thread producer(
        [&] { status = StoreFrame(ring, SequencedFrame(4, 60), RoomWait::Briefly); });
    AwaitWaiter(ring);
    // Two records make room below the reader for the waiting one.
    EXPECT_EQ(ReadRecords(170).size(), 2u);
    producer.join();
    EXPECT_EQ(status.load(), kNdisStatusSuccess);
    EXPECT_EQ(ring.RefusedFrames(), 0u);
    const std::vector<Record> rest = ReadRecords(4096);
    ASSERT_EQ(rest.size(), 1u); // record 3, above the wrapped writer
    const std::vector<Record> wrapped = ReadRecords(4096);
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(wrapped[0].bytes, 4));
}

TEST_F(RingTest, RunOutWaitForRoomRefusesAtOnceUntilTheReaderMovesAgain) {
    Fill(ring);
    ring.SetRoomWait(1);
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(4, 60), RoomWait::Briefly), kNdisStatusNotAccepted);
    EXPECT_EQ(ring.RefusedFrames(), 1u);
    // A reader that is not reading is not waited for again (a wait would
    // last a minute here).
    ring.SetRoomWait(60000);
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(5, 60), RoomWait::Briefly), kNdisStatusNotAccepted);
    EXPECT_EQ(ring.RefusedFrames(), 2u);
    EXPECT_EQ(ReadRecords(170).size(), 2u);
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(6, 60), RoomWait::Briefly), kNdisStatusSuccess);
    // Without leave to wait, a full ring refuses at once.
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(7, 60)), kNdisStatusNotAccepted);
    EXPECT_EQ(ring.RefusedFrames(), 3u);
}

TEST_F(RingTest, AStreamFrameWaitsPastTheRoomWaitUntilTheReaderReads) {
    // A stream's frame waits however long the reader takes, even after a
    // brief wait has run out on a reader that was not reading.
    Fill(ring);
    ring.SetRoomWait(1);
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(4, 60), RoomWait::Briefly), kNdisStatusNotAccepted);
    std::atomic<std::uint32_t> status{0};
    std::thread producer(
        [&] { status = StoreFrame(ring, SequencedFrame(5, 60), RoomWait::UntilRoom); });
    AwaitWaiter(ring);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // many room waits
    EXPECT_EQ(status.load(), 0u) << "the frame went before the reader read";
    EXPECT_EQ(ReadRecords(170).size(), 2u);
    producer.join();
    EXPECT_EQ(status.load(), kNdisStatusSuccess);
    EXPECT_EQ(ring.RefusedFrames(), 1u); // the brief one only
    EXPECT_EQ(ReadRecords(4096).size(), 1u);
    const std::vector<Record> wrapped = ReadRecords(4096);
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(wrapped[0].bytes, 5));
}

TEST_F(RingTest, AStreamFrameLargerThanTheWholeRingIsRefusedAtOnce) {
    // No read can ever make room for it: waiting would hold the stream for
    // ever, so it is refused and counted as a drop, and the next frame that
    // fits goes in.
    ASSERT_TRUE(ring.SetBufferSize(1024));
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(1, 1514), RoomWait::UntilRoom),
              kNdisStatusNotAccepted);
    EXPECT_EQ(ring.RefusedFrames(), 1u);
    EXPECT_EQ(StoreFrame(ring, SequencedFrame(2, 60), RoomWait::UntilRoom), kNdisStatusSuccess);
    const std::vector<Record> records = ReadRecords(4096);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(IsSequencedFramePrefix(records[0].bytes, 2));
}

TEST_F(RingTest, CloseAndEndWaitsReleaseAFrameWaitingForRoom) {
    struct Case {
        RoomWait wait;
        bool close; // else EndWaits
    } cases[] = {
        {RoomWait::Briefly, true},
        {RoomWait::UntilRoom, true},
        {RoomWait::Briefly, false},
        {RoomWait::UntilRoom, false},
    };
    for (const Case& c : cases) {
        LocalReadSignal freshSignal;
        RecordRing fresh(freshSignal);
        Fill(fresh);
        fresh.SetRoomWait(60000);
        std::atomic<std::uint32_t> status{0};
        std::thread producer([&] { status = StoreFrame(fresh, SequencedFrame(4, 60), c.wait); });
        AwaitWaiter(fresh);
        if (c.close)
            fresh.Close();
        else
            fresh.EndWaits();
        producer.join();
        EXPECT_EQ(status.load(), kNdisStatusNotAccepted) << c.close;
        if (!c.close) { // and no frame waits from then on
            EXPECT_EQ(StoreFrame(fresh, SequencedFrame(5, 60), RoomWait::UntilRoom),
                      kNdisStatusNotAccepted);
        }
    }
}

TEST_F(RingTest, FrameLongerThanOneReadIsCutToFitIt) {
    ASSERT_TRUE(ring.SetBufferSize(524288));
    // A 64 KiB loopback datagram: 14 + 20 + 8 + 65507 bytes.
    const std::vector<std::uint8_t> frame = SequencedFrame(1, 65549);
    ASSERT_EQ(IndicateFrame(ring, frame), kNdisStatusSuccess);
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(2, 60)), kNdisStatusSuccess);
    std::uint32_t count = 0;
    const std::vector<Record> records = ReadRecords(65536, &count);
    ASSERT_EQ(records.size(), 1u) << "the long record must come out of a 65,536-byte read";
    EXPECT_EQ(records[0].header.capturedLength, kMaximumCapturedLength);
    EXPECT_EQ(records[0].header.wireLength, 65549u);
    EXPECT_TRUE(IsSequencedFramePrefix(records[0].bytes, 1));
    EXPECT_EQ(count, 65536u);
    EXPECT_EQ(ReadRecords(65536).size(), 1u);
}

TEST_F(RingTest, ReadBelowMinimumToCopyWaitsThenTakesWhatIsThere) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ring.SetMinToCopy(100);
    ring.SetReadTimeout(20);
    ASSERT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusSuccess);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadRecords(4096).size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST_F(RingTest, EmptyReadsReturnAtOnceWithTimeoutNeverAndZero) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    for (const std::uint32_t timeout : {kReadNeverWaits, 0u}) {
        ring.SetReadTimeout(timeout);
        std::uint32_t count = 99;
        EXPECT_EQ(ReadRecords(4096, &count).size(), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(signal.IsSet()) << "an empty read leaves the event set";
    }
}

TEST_F(RingTest, EmptyReadWaitsForTheTimeout) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ring.SetReadTimeout(30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadRecords(4096).size(), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

// Returns once a read of `ring` waits for records.
void WaitForAWaitingRead(const RecordRing& ring) {
    while (ring.WaitingReads() == 0)
        std::this_thread::yield();
}

TEST_F(RingTest, WaitingReadWakesForARecord) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ring.SetReadTimeout(10000);
    std::thread producer([&] {
        WaitForAWaitingRead(ring);
        IndicateFrame(ring, SequencedFrame(1, 60));
    });
    const std::vector<Record> records = ReadRecords(4096);
    producer.join();
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(RingTest, CloseWakesAWaitingReaderAndRejectsEverythingAfter) {
    ASSERT_TRUE(ring.SetBufferSize(4096));
    ring.SetReadTimeout(10000);
    std::thread closer([&] {
        WaitForAWaitingRead(ring);
        ring.Close();
    });
    std::uint32_t count = 99;
    EXPECT_EQ(ReadRecords(4096, &count).size(), 0u);
    closer.join();
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(IndicateFrame(ring, SequencedFrame(1, 60)), kNdisStatusNotAccepted);
    EXPECT_FALSE(ring.SetBufferSize(4096));
    EXPECT_FALSE(ring.SetProgram(Keep(8)));
}

// Indications on one thread, reads on another, program, buffer and close
// requests on a third. Every record read must be whole and intact, in order,
// and the reader must drain far more than the ring holds. Run it under the
// tsan preset to check the synchronisation.
TEST(RingStress, ProducerConsumerAndReconfigurationAgree) {
    LocalReadSignal signal;
    RecordRing ring(signal);
    ASSERT_TRUE(ring.SetBufferSize(2048));
    ring.SetReadTimeout(1);

    // The producer goes on until every reconfiguration is done and the reader
    // has drained several ring-fulls, yielding whenever the ring refuses a
    // frame, so the test does not depend on how the scheduler shares the
    // machine between the threads.
    constexpr std::uint64_t kDrainTarget = 2048u * 8;
    constexpr std::uint32_t kMaxFrames = 4'000'000;
    std::atomic<bool> produced{false};
    std::atomic<bool> reconfigured{false};
    std::atomic<std::uint32_t> accepted{0};
    std::atomic<std::uint64_t> drained{0};
    std::thread producer([&] {
        for (std::uint32_t i = 1;
             i <= kMaxFrames &&
             (!reconfigured.load() || drained.load(std::memory_order_relaxed) < kDrainTarget);
             ++i) {
            const std::vector<std::uint8_t> frame = SequencedFrame(i, 14 + (i * 37) % 300);
            if (IndicateFrame(ring, frame) == kNdisStatusSuccess)
                accepted.fetch_add(1, std::memory_order_relaxed);
            else
                std::this_thread::yield();
        }
        produced.store(true);
    });

    std::atomic<bool> readerDone{false};
    std::thread configurer([&] {
        for (std::uint32_t round = 0; round < 40; ++round) {
            // Each reconfiguration after the reader has taken something since
            // the last one, so that they spread over the run.
            const std::uint64_t before = drained.load(std::memory_order_relaxed);
            while (drained.load(std::memory_order_relaxed) == before && !readerDone.load())
                std::this_thread::yield();
            if (round % 2 == 0)
                EXPECT_TRUE(ring.SetBufferSize(1024 + 4 * round));
            else
                EXPECT_TRUE(ring.SetProgram(Keep(200 + round)));
        }
        reconfigured.store(true);
    });

    std::uint32_t last = 0;
    std::uint64_t bytes = 0;
    std::uint32_t records = 0;
    bool intact = true;
    std::vector<std::uint8_t> out(700);
    while (!(produced.load() && reconfigured.load()) ||
           ring.CurrentOffsets().read != ring.CurrentOffsets().write) {
        const std::optional<std::uint32_t> copied = ring.Read(out.data(), 700);
        ASSERT_TRUE(copied.has_value());
        bool ok = false;
        for (const Record& record : WalkRecords({out.data(), *copied}, &ok)) {
            const std::uint32_t sequence = LoadBe32(record.bytes.data());
            intact = intact && ok && sequence > last &&
                     IsSequencedFramePrefix(record.bytes, sequence) &&
                     record.header.capturedLength <= record.header.wireLength;
            last = sequence;
            ++records;
        }
        intact = intact && ok;
        bytes += *copied;
        drained.store(intact ? bytes : kDrainTarget, std::memory_order_relaxed);
        if (!intact)
            break;
    }
    readerDone.store(true);
    producer.join();
    configurer.join();
    EXPECT_TRUE(intact);
    EXPECT_GT(bytes, 2048u * 4);
    EXPECT_GT(records, 0u);
    EXPECT_LE(records, accepted.load());
    EXPECT_TRUE(ring.CheckInvariants());

    // Close while a reader waits.
    ring.SetReadTimeout(10000);
    std::thread closer([&] {
        WaitForAWaitingRead(ring);
        ring.Close();
    });
    EXPECT_EQ(ring.Read(out.data(), 700), 0u);
    closer.join();
}

} // namespace
} // namespace quillet::driver
