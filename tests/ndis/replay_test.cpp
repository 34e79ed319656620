// Replay adapters: frames of a file indicated in order, looping, paced or
// flat out, and the adapters made at start-up.

#include "platform/ndis/replay_miniport.h"
#include "platform/ndis/replay_schedule.h"
#include "platform/ndis/stream_miniport.h"
#include "tests/capfile/capture_file_builder.h"
#include "tests/ndis/ndis_test_support.h"

#include <gtest/gtest.h>

namespace quillet::testing {
namespace {

using std::chrono::microseconds;

TEST(ReplayGapTest, RecordedPaceFollowsTheTimeStampsWithinBounds) {
    const microseconds limit(5000000);
    struct Case {
        ReplayPace pace;
        std::uint64_t previous, next;
        microseconds gap;
    };
    const Case cases[] = {
        {ReplayPace::Recorded, 1000, 1250, microseconds(250)},
        {ReplayPace::Recorded, 1000, 1000, microseconds(0)},
        {ReplayPace::Recorded, 2000, 1000, microseconds(0)}, // the clock stepped back
        {ReplayPace::Recorded, 0, 3600000000ULL, limit},     // an hour's silence
        {ReplayPace::FlatOut, 1000, 900000, microseconds(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplayGap(c.pace, c.previous, c.next, limit), c.gap)
            << c.previous << " -> " << c.next;
}

// Frames 10 ms apart, asked for when each previous indication has ended
// (late by what indicating took): the due times stay on the file's grid, so
// the replay keeps the file's pace instead of drifting by the time spent.
TEST(ReplayScheduleTest, DueTimesFollowTheFileNotTheIndications) {
    using namespace std::chrono;
    ndis_detail::ReplaySchedule schedule(microseconds(5000000), seconds(1));
    const auto t0 = ndis_detail::ReplaySchedule::Clock::time_point() + hours(1);
    struct Step {
        milliseconds askedAt; // after t0
        std::uint64_t stamp;  // microseconds in the file
        milliseconds due;     // after t0
    };
    const Step steps[] = {
        {milliseconds(0), 1000000, milliseconds(0)},       // the first starts the schedule
        {milliseconds(3), 1010000, milliseconds(10)},      // asked early: waits for its time
        {milliseconds(13), 1020000, milliseconds(20)},     // each indication took 3 ms
        {milliseconds(25), 1030000, milliseconds(30)},     // a slow one: still due at 30
        {milliseconds(40), 1035000, milliseconds(35)},     // behind: due already, no wait
        {milliseconds(40), 1030000, milliseconds(35)},     // the clock stepped back: no gap
        {milliseconds(41), 9000000, milliseconds(5035)},   // a long silence: 5 s at most
        {milliseconds(8000), 9001000, milliseconds(8000)}, // > 1 s behind: a new schedule
        {milliseconds(8000), 9002000, milliseconds(8001)},
    };
    for (const Step& s : steps)
        EXPECT_EQ(schedule.Due(t0 + s.askedAt, s.stamp) - t0, s.due) << s.stamp;
    schedule.Restart();
    EXPECT_EQ(schedule.Due(t0 + seconds(9), 1) - t0, seconds(9)) << "a restart starts anew";
}

class ReplayTest : public NdisTest {
protected:
    void SetUp() override {
        NdisTest::SetUp();
        ASSERT_EQ(protocol_.Register(), NDIS_STATUS_SUCCESS);
        file_ = folders_.Root() / "three.cap";
        WriteBytes(file_, ClassicFileBuilder()
                              .Add(10, 0, MarkedFrame(1))
                              .Add(10, 1000, MarkedFrame(2, 1514))
                              .Add(10, 2000, MarkedFrame(3, 20))
                              .Build()
                              .bytes);
    }
    void TearDown() override {
        if (recorder_.binding != nullptr) {
            NdisStatus status;
            NdisCloseAdapter(&status, recorder_.binding);
        }
        protocol_.Deregister();
        NdisTest::TearDown();
    }

    static std::uint8_t MarkOf(const Indication& i) {
        return i.lookahead.empty() ? 0 : static_cast<std::uint8_t>(i.lookahead[0] - 14);
    }

    RecordingProtocol protocol_;
    Recorder recorder_;
    std::filesystem::path file_;
};

TEST_F(ReplayTest, PlaysTheFileOnceInOrder) {
    for (ReplayPace pace : {ReplayPace::FlatOut, ReplayPace::Recorded}) {
        SCOPED_TRACE(pace == ReplayPace::FlatOut ? "flat out" : "recorded pace");
        const std::string name = pace == ReplayPace::FlatOut ? "ONCEFAST" : "ONCEPACED";
        ASSERT_TRUE(AddReplayAdapter(name, "Replay once", file_, {pace, false}));
        Recorder r;
        ASSERT_EQ(protocol_.Open(std::u16string(name.begin(), name.end()), r), NDIS_STATUS_SUCCESS);
        ASSERT_EQ(SetObject(r, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_ALL_LOCAL),
                  NDIS_STATUS_SUCCESS);
        ASSERT_TRUE(r.WaitForIndications(3));
        NdisStatus status;
        NdisCloseAdapter(&status, r.binding);
        ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
        const auto seen = r.Snapshot();
        ASSERT_EQ(seen.size(), 3u) << "a file played once ends";
        EXPECT_EQ(MarkOf(seen[0]), 1);
        EXPECT_EQ(MarkOf(seen[1]), 2);
        EXPECT_EQ(MarkOf(seen[2]), 3);
        EXPECT_EQ(seen[1].header.size(), 14u);
        EXPECT_EQ(seen[1].lookahead.size(), 1500u);
        EXPECT_EQ(seen[1].packetSize, 1500u);
        EXPECT_EQ(seen[2].packetSize, 6u);
    }
}

TEST_F(ReplayTest, LoopsAndHonoursTheLookahead) {
    ASSERT_TRUE(AddReplayAdapter("LOOP1", "Replay looping", file_, {ReplayPace::FlatOut, true}));
    ASSERT_EQ(protocol_.Open(u"LOOP1", recorder_), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_LOOKAHEAD, 32), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_BROADCAST),
              NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(recorder_.WaitForIndications(7));
    NdisStatus status;
    NdisCloseAdapter(&status, recorder_.binding);
    recorder_.binding = nullptr;
    const auto seen = recorder_.Snapshot();
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(MarkOf(seen[i]), 1 + i % 3) << i;
        EXPECT_LE(seen[i].lookahead.size(), 32u);
    }
    EXPECT_EQ(seen[1].packetSize, 1500u) << "the packet size is not cut with the lookahead";
}

// While no binding wants frames the file does not advance: the first frame
// indicated is the file's first.
TEST_F(ReplayTest, NothingIsSkippedWhileTheFilterIsZero) {
    ASSERT_TRUE(AddReplayAdapter("WAIT1", "Replay waiting", file_, {ReplayPace::FlatOut, true}));
    ASSERT_EQ(protocol_.Open(u"WAIT1", recorder_), NDIS_STATUS_SUCCESS);
    // The adapter has held its first frame back a few times.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReplayIdleLooks("WAIT1").value_or(0) < 3 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_GE(ReplayIdleLooks("WAIT1").value_or(0), 3u);
    EXPECT_TRUE(recorder_.Snapshot().empty());
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(recorder_.WaitForIndications(1));
    EXPECT_EQ(MarkOf(recorder_.Snapshot()[0]), 1);
}

TEST_F(ReplayTest, UnusableFilesFailTheOpen) {
    const auto other = folders_.Root() / "other-link.cap";
    WriteBytes(other,
               ClassicFileBuilder(false, false, 105).Add(1, 0, MarkedFrame(1)).Build().bytes);
    const auto garbage = folders_.Root() / "garbage.cap";
    WriteBytes(garbage, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                         14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25});
    ASSERT_TRUE(AddReplayAdapter("MISSING", "Replay of nothing", folders_.Root() / "none.cap"));
    ASSERT_TRUE(AddReplayAdapter("OTHERLINK", "Replay of radio frames", other));
    ASSERT_TRUE(AddReplayAdapter("GARBAGE", "Replay of garbage", garbage));
    for (const char16_t* name : {u"MISSING", u"OTHERLINK", u"GARBAGE"}) {
        Recorder r;
        EXPECT_EQ(protocol_.Open(name, r), NDIS_STATUS_OPEN_FAILED);
    }
}

// A stream on a pipe: nothing is read while the filter is 0, so the first
// frame indicated is the stream's first. (Its end through the real program:
// the quillet-cli tests.)
TEST_F(ReplayTest, AStreamIsReadAsItArrivesAndOnlyWhenWanted) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto bytes = PcapngFileBuilder()
                           .Section()
                           .Interface()
                           .Enhanced(0, 1, MarkedFrame(1))
                           .Enhanced(0, 2, MarkedFrame(2, 1514))
                           .Enhanced(0, 3, MarkedFrame(3))
                           .Build()
                           .bytes;
    ASSERT_TRUE(AddStreamAdapter("STREAMT", StreamDisplayName("/x/feed"),
                                 "/dev/fd/" + std::to_string(fds[0])));
    ASSERT_EQ(protocol_.Open(u"STREAMT", recorder_), NDIS_STATUS_SUCCESS);
    ::close(fds[0]); // the adapter opened its own
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    auto state = StreamAdapterState("STREAMT");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->ended);
    EXPECT_TRUE(recorder_.Snapshot().empty());
    ASSERT_EQ(SetObject(recorder_, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
              NDIS_STATUS_SUCCESS);
    // The capture is set up: the frames may flow (else they would after a
    // moment of their own).
    EXPECT_TRUE(ReleaseStreamAdapter("STREAMT"));
    EXPECT_FALSE(ReleaseStreamAdapter("ONCEFAST"));
    ASSERT_TRUE(recorder_.WaitForIndications(3));
    ::close(fds[1]);
    const auto seen = recorder_.Snapshot();
    EXPECT_EQ(MarkOf(seen[0]), 1);
    EXPECT_EQ(MarkOf(seen[1]), 2);
    EXPECT_EQ(seen[1].packetSize, 1500u);
    EXPECT_EQ(MarkOf(seen[2]), 3);
    EXPECT_EQ(StreamDisplayName("/x/feed"), "Capture stream from feed");
    EXPECT_EQ(StreamDisplayName("-"), "Capture stream on standard input");
    EXPECT_FALSE(StreamAdapterState("ONCEFAST"));
}

// Names made from file names fit the layer, which refuses display names
// that are not printable ASCII or longer than 63 characters.
TEST(ReplayStartTest, DisplayNamesFromPathsFitTheLayer) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::string longName(80, 'x');
    const Case cases[] = {
        {"/in/caf\xc3\xa9", "Capture stream from caf??"},
        {"/in/tab\there", "Capture stream from tab?here"},
        {"/in/" + longName, ("Capture stream from " + longName).substr(0, 63)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(StreamDisplayName(c.path), c.shown);
    }
}

TEST(ReplayStartTest, SampleAndGivenReplaysAreAdapters) {
    PrivateFolders folders;
    // A file name of any bytes still gives an adapter.
    NdisSetReplayFiles({"/data/a.cap", "/data/b.cap", "/data/r\xc3\xa9seau-\x01.cap"}, false);
    NdisStartOptions options;
    options.liveAdapters = false;
    ASSERT_TRUE(NdisStart(options));
    NdisSetReplayFiles({}, false);
    const auto adapters = NdisAdapters();
    NdisStop();
    ASSERT_EQ(adapters.size(), 4u);
    EXPECT_EQ(adapters[0].name, kSampleAdapterName);
    EXPECT_EQ(adapters[0].displayName, kSampleAdapterDisplayName);
    EXPECT_EQ(adapters[0].kind, "replay");
    EXPECT_EQ(adapters[1].name, "REPLAY1");
    EXPECT_EQ(adapters[1].displayName, "Replay of a.cap");
    EXPECT_EQ(adapters[2].name, "REPLAY2");
    EXPECT_EQ(adapters[3].displayName, "Replay of r??seau-?.cap");
}

TEST(ReplayStartTest, TheSampleAdapterPlaysTheSample) {
    PrivateFolders folders;
    NdisStartOptions options;
    options.liveAdapters = false;
    options.environmentReplays = false;
    unsetenv("QUILLET_SAMPLE_CAPTURE");
    ASSERT_TRUE(NdisStart(options));
    {
        RecordingProtocol protocol;
        ASSERT_EQ(protocol.Register(), NDIS_STATUS_SUCCESS);
        Recorder r;
        ASSERT_EQ(protocol.Open(u"SAMPLE1", r), NDIS_STATUS_SUCCESS);
        ASSERT_EQ(SetObject(r, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS),
                  NDIS_STATUS_SUCCESS);
        ASSERT_TRUE(r.WaitForIndications(1));
        const Indication first = r.Snapshot()[0];
        EXPECT_EQ(first.header.size(), 14u);
        EXPECT_EQ(first.header[12], 0x08);
        EXPECT_EQ(first.header[13], 0x06) << "the sample starts with an ARP request";
        NdisStatus status;
        NdisCloseAdapter(&status, r.binding);
    }
    NdisStop();
}

} // namespace
} // namespace quillet::testing
