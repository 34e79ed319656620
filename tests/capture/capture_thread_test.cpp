#include "app/capture/capture_messages.h"
#include "app/capture/capture_run.h"
#include "platform/kernel/text.h"
#include "tests/capture/session_fixture.h"

#include <pcap/pcap.h>

namespace quillet::test {
namespace {

TEST_F(SessionTest, ABatchOfThreeRecordsBecomesThreeRows) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    library->QueueBatch(Batch(
        {Record(UdpFrame(1032, 80, 60)), Record(OpaqueFrame(61)), Record(UdpFrame(53, 5353, 62))}));
    ASSERT_TRUE(WaitForPackets(3));
    s.StopCapture();
    const auto rows = links.packetList->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], u"0");
    EXPECT_EQ(rows[0][1], u"UDP: 192.168.0.5(1032) > 10.0.0.1(80)");
    EXPECT_EQ(rows[0][2], u"0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(rows[1][0], u"1");
    EXPECT_EQ(rows[1][1], rows[1][2]); // an unknown type shows its MAC text twice
    EXPECT_EQ(rows[2][0], u"2");
    EXPECT_EQ(links.packetList->SelectedRow(), 2);
    EXPECT_EQ(links.packetList->SelectionMark(), 2);
    const PacketCounts counts = s.TrafficCounts();
    EXPECT_EQ(counts[TrafficCounter::AllPackets], 3u);
    EXPECT_EQ(counts[TrafficCounter::TotalBytes], 80u + 81u + 82u);
    EXPECT_EQ(counts[TrafficCounter::Ethernet], 3u);
    EXPECT_EQ(counts[TrafficCounter::UDP], 2u);
    EXPECT_EQ(s.Store().PacketCount(), 3u);
    EXPECT_EQ(s.Store().FindPacket(1)->Size(), 81u); // header length + captured length
    EXPECT_EQ(links.sound->plays.load(), 3);
}

TEST_F(SessionTest, NoSoundWhenSoundsAreOff) {
    soundsOn = false;
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 2);
    ASSERT_TRUE(WaitForPackets(2));
    s.StopCapture();
    EXPECT_EQ(links.sound->plays.load(), 0);
}

TEST_F(SessionTest, TheSixteenthPacketReusesRowZero) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 15);
    ASSERT_TRUE(WaitForPackets(15));
    EXPECT_EQ(links.packetList->RowCount(), 15);
    EXPECT_EQ(s.RowCursor(), 0u);
    library->QueueBatch(Record(OpaqueFrame(60)));
    ASSERT_TRUE(WaitForPackets(16));
    s.StopCapture();
    EXPECT_EQ(links.packetList->RowCount(), 15);
    EXPECT_EQ(links.packetList->Text(0, 0), u"15");
    EXPECT_EQ(links.packetList->Text(0, 1), links.packetList->Text(0, 2)); // rewritten
    EXPECT_EQ(links.packetList->Text(1, 0), u"1");
    EXPECT_EQ(links.packetList->SelectedRow(), 0);
    EXPECT_EQ(s.RowCursor(), 1u);
}

TEST_F(SessionTest, DetailsModeInsertsAtThePacketNumber) {
    CaptureSession& s = Make(WithAdapter());
    s.SetClearViewOnStart(false);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 20);
    ASSERT_TRUE(WaitForPackets(20));
    ASSERT_TRUE(s.RefreshList(1, -1, nullptr));
    EXPECT_EQ(links.packetList->RowCount(), 20);
    QueuePackets(20, 2);
    ASSERT_TRUE(WaitForPackets(22));
    s.StopCapture();
    EXPECT_EQ(links.packetList->RowCount(), 22);
    EXPECT_EQ(links.packetList->Text(21, 0), u"21");
    EXPECT_EQ(links.packetList->Text(21, 1), u"UDP: 192.168.0.5(1021) > 10.0.0.1(53)");
}

TEST_F(SessionTest, AnOpenStatisticsDialogIsRefreshedPerPacket) {
    CaptureSession& s = Make(WithAdapter());
    s.Flags().statisticsOpen.store(true);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 2);
    ASSERT_TRUE(WaitForPackets(2));
    s.StopCapture();
    const auto refreshes = links.statistics->Refreshes();
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[1][TrafficCounter::AllPackets], 2u);
    EXPECT_EQ(refreshes[1][TrafficCounter::UDP], 2u);
}

TEST_F(SessionTest, TheWalkStopsAtAMalformedRecord) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    auto bad = Record(OpaqueFrame(60));
    StoreLe16(bad.data() + 16, 4); // header length below 20
    auto lying = Record(OpaqueFrame(60));
    StoreLe32(lying.data() + 8, 60000); // more captured bytes than were received
    library->QueueBatch(Batch({Record(OpaqueFrame(60)), bad, Record(OpaqueFrame(60))}));
    library->QueueBatch(Batch({Record(OpaqueFrame(60)), lying}));
    library->QueueBatch({}); // a read that returns success with 0 bytes
    ASSERT_TRUE(WaitFor([&] { return library->QueueEmpty(); }));
    QueuePackets(100, 1);
    ASSERT_TRUE(WaitForPackets(3));
    s.StopCapture();
    EXPECT_EQ(s.PacketNumber(), 3u);
}

TEST_F(SessionTest, The353rdPacketOfAHundredBytesHitsTheSizeLimit) {
    CaptureOptions o = WithAdapter();
    o.maxLogFileSizeKb = 0; // 40960 bytes
    CaptureSession& s = Make(o);
    const auto path = folder / "limit.cap";
    s.SetCaptureFilePath(FromUtf8(path.string()));
    s.Flags().captureToFile.store(true);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 352, 100);
    ASSERT_TRUE(WaitForPackets(352));
    EXPECT_EQ(s.BytesWritten(), 24u + 352u * 116u);
    EXPECT_TRUE(links.commands->Commands().empty());
    QueuePackets(352, 1, 100);
    ASSERT_TRUE(WaitForPackets(353));
    ASSERT_TRUE(WaitFor([&] { return !links.commands->Commands().empty(); }));
    EXPECT_EQ(s.BytesWritten(), 40972u);
    EXPECT_EQ(links.commands->Commands(), std::vector<std::uint32_t>{kCommandStopCapture});
    s.StopCapture();
    EXPECT_EQ(std::filesystem::file_size(path), 40972u); // the 353rd was still written
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionTest, WithoutRowsPacketsAreWrittenAndCountedButNotDecoded) {
    CaptureOptions o = WithAdapter();
    o.decodeRows = false;
    CaptureSession& s = Make(o);
    const auto path = folder / "norows.cap";
    s.SetCaptureFilePath(FromUtf8(path.string()));
    s.Flags().captureToFile.store(true);
    ASSERT_TRUE(s.StartCapture());
    library->QueueBatch(Batch(
        {Record(UdpFrame(1032, 80, 60)), Record(OpaqueFrame(61)), Record(UdpFrame(53, 5353, 62))}));
    ASSERT_TRUE(WaitForPackets(3));
    s.StopCapture();
    EXPECT_EQ(links.packetList->RowCount(), 0);
    EXPECT_EQ(s.Store().PacketCount(), 0u);
    const PacketCounts counts = s.TrafficCounts();
    EXPECT_EQ(counts[TrafficCounter::AllPackets], 3u);
    EXPECT_EQ(counts[TrafficCounter::TotalBytes], 80u + 81u + 82u);
    EXPECT_EQ(counts[TrafficCounter::UDP], 0u); // nothing looked into the frames
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 3 * 16 + 60 + 61 + 62);
}

// The thread body run directly, for its result.
class CaptureThreadBody : public SessionTest {
protected:
    std::shared_ptr<CaptureRun> MakeRun() {
        auto run = std::make_shared<CaptureRun>();
        run->state = std::make_shared<SessionState>(library);
        run->links = links.Links();
        run->buffer = std::make_shared<std::vector<std::uint8_t>>(65536);
        run->request.buffer = run->buffer->data();
        run->request.length = 65536;
        run->stop = Event::Create(true, false);
        return run;
    }
};

TEST_F(CaptureThreadBody, ResultsOfTheWaysToEnd) {
    {
        auto run = MakeRun();
        run->state->flags.powerUpSeen = true; // cleared at the start
        library->OnRead([&] { run->stop->Set(); });
        EXPECT_EQ(RunCaptureThread(*run), 0);
        EXPECT_EQ(library->ReadCount(), 1);
    }
    {
        auto run = MakeRun();
        library->OnRead([&] { run->state->flags.powerUpSeen = true; }); // the notice during a read
        EXPECT_EQ(RunCaptureThread(*run), -1);
        EXPECT_TRUE(run->stop->IsSignaled());
    }
    {
        auto run = MakeRun();
        library->OnRead({});
        library->SetFailReads(true);
        EXPECT_EQ(RunCaptureThread(*run), -1);
        EXPECT_TRUE(run->stop->IsSignaled());
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CaptureThreadBody, AFailedFileWriteShowsTheMessageAndRequestsStop) {
    auto run = MakeRun();
    const auto path = folder / "closed.cap";
    run->file = CaptureFile::Open(path.string(), 1514);
    ASSERT_TRUE(run->file);
    run->file->Close();
    run->state->flags.captureToFile = true;
    library->QueueBatch(Batch({Record(OpaqueFrame(60)), Record(OpaqueFrame(60))}));
    EXPECT_EQ(RunCaptureThread(*run), -1);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Unable to open file"});
    EXPECT_EQ(links.commands->Commands(), std::vector<std::uint32_t>{kCommandStopCapture});
    EXPECT_EQ(run->state->packetNumber.load(), 0u); // the thread ended at the first record
}

TEST_F(CaptureThreadBody, ALiveRowCursorPastTheListAppends) {
    auto run = MakeRun();
    run->state->packetNumber = 40;
    run->state->rowCursor = 7; // the interface emptied the list under the capture
    ASSERT_TRUE(HandleBatch(*run, Record(OpaqueFrame(60))));
    ASSERT_EQ(links.packetList->RowCount(), 1);
    EXPECT_EQ(links.packetList->Text(0, 0), u"40");
    EXPECT_EQ(run->state->rowCursor.load(), 8u);
}

} // namespace
} // namespace quillet::test

namespace quillet::test {
namespace {

class StopAfter final : public PacketObserver {
public:
    StopAfter(std::uint32_t n, const FakeCaptureLibrary& library) : n_(n), library_(library) {}
    bool PacketHandled(std::uint32_t number, std::span<const std::uint8_t> record,
                       const ListRow& row) override {
        std::lock_guard lock(mutex);
        seen.push_back(row);
        sizes.push_back(record.size());
        if (number + 1 < n_)
            return true;
        readsWhenStopped = library_.ReadCount();
        return false;
    }
    std::mutex mutex;
    std::vector<ListRow> seen;
    std::vector<std::size_t> sizes;
    std::atomic<int> readsWhenStopped{-1};

private:
    std::uint32_t n_;
    const FakeCaptureLibrary& library_;
};

TEST_F(SessionTest, AnObserverSeesEveryRowAndCanEndTheCapture) {
    auto observer = std::make_shared<StopAfter>(2, *library);
    session = std::make_unique<CaptureSession>(true, library, filters);
    SessionLinks l = links.Links();
    l.observer = observer;
    session->Configure(WithAdapter(), l);
    ASSERT_TRUE(session->StartCapture());
    library->QueueBatch(
        Batch({Record(UdpFrame(7, 9, 60)), Record(OpaqueFrame(61)), Record(OpaqueFrame(62))}));
    ASSERT_TRUE(WaitFor([&] { return library->QueueEmpty(); }));
    ASSERT_TRUE(WaitFor([&] { return session->PacketNumber() == 2; }));
    // The thread ends by itself, without another read after the one that
    // brought the batch.
    ASSERT_TRUE(WaitFor([&] { return !session->CaptureThreadRunning(); }));
    EXPECT_EQ(library->ReadCount(), observer->readsWhenStopped);
    session->StopCapture();
    std::lock_guard lock(observer->mutex);
    ASSERT_EQ(observer->seen.size(), 2u); // the third record of the batch was not handled
    EXPECT_EQ(observer->seen[0][0], u"0");
    EXPECT_EQ(observer->seen[0][1], u"UDP: 192.168.0.5(7) > 10.0.0.1(9)");
    EXPECT_EQ(observer->seen[1][1], observer->seen[1][2]);
    EXPECT_EQ(observer->sizes, (std::vector<std::size_t>{80, 81}));
}

// Without rows a batch's records share one lock of the file and one addition
// to the counters; an observer that ends the capture part way through the
// batch still leaves exactly the records it saw in the file and the counts.
TEST_F(SessionTest, WithoutRowsAStopPartWayKeepsFileAndCountsToTheLastRecordSeen) {
    auto observer = std::make_shared<StopAfter>(2, *library);
    session = std::make_unique<CaptureSession>(true, library, filters);
    SessionLinks l = links.Links();
    l.observer = observer;
    CaptureOptions o = WithAdapter();
    o.decodeRows = false;
    session->Configure(o, l);
    const auto path = folder / "stopped.cap";
    session->SetCaptureFilePath(FromUtf8(path.string()));
    session->Flags().captureToFile.store(true);
    ASSERT_TRUE(session->StartCapture());
    library->QueueBatch(
        Batch({Record(UdpFrame(7, 9, 60)), Record(OpaqueFrame(61)), Record(OpaqueFrame(62))}));
    ASSERT_TRUE(WaitFor([&] { return !session->CaptureThreadRunning(); }));
    session->StopCapture();
    EXPECT_EQ(session->PacketNumber(), 2u);
    const PacketCounts counts = session->TrafficCounts();
    EXPECT_EQ(counts[TrafficCounter::AllPackets], 2u);
    EXPECT_EQ(counts[TrafficCounter::TotalBytes], 80u + 81u);
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 2 * 16 + 60 + 61);
    std::lock_guard lock(observer->mutex);
    EXPECT_EQ(observer->sizes, (std::vector<std::size_t>{80, 81}));
}

} // namespace
} // namespace quillet::test

namespace quillet::test {
namespace {

TEST_F(SessionTest, AReceivedCountBeyondTheBufferIsNotBelieved) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    // 69 records of 1020 bytes: the library claims all 70380 bytes, but only
    // 65536 fit the receive buffer, which holds 64 whole records.
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < 69; ++i)
        records.push_back(Record(OpaqueFrame(1000)));
    library->QueueBatch(Batch(records));
    ASSERT_TRUE(WaitFor([&] { return library->QueueEmpty(); }));
    QueuePackets(0, 1);
    ASSERT_TRUE(WaitForPackets(65));
    s.StopCapture();
    EXPECT_EQ(s.PacketNumber(), 65u);
}

} // namespace
} // namespace quillet::test
