#include "app/capture/capture_messages.h"
#include "base/bytes.h"
#include "platform/kernel/text.h"
#include "tests/capture/session_fixture.h"

#include <fstream>

namespace quillet::test {
namespace {

std::u16string U(std::u16string_view s) {
    return std::u16string(s);
}

TEST_F(SessionTest, StartConfiguresTheAdapterInOrder) {
    CaptureOptions o = WithAdapter();
    o.filterEnabled = true;
    filters->WriteFilterExpression(u"ip  ");
    CaptureSession& s = Make(o);
    ASSERT_TRUE(s.StartCapture());
    EXPECT_TRUE(s.Capturing());
    EXPECT_TRUE(s.AdapterOpen());
    const std::vector<std::string> expected = {
        "CheckLoadState(A)",    "OpenAdapter(A)",
        "SetMaxLookahead",      "SetHwFilter(128)",
        "SetReadTimeout(1000)", "SetBuff(524288)",
        "SetNumWrites(1)",      "SetBpfText(A,ip  ,1536,1,1024)"};
    EXPECT_EQ(library->Calls(), expected);
    EXPECT_TRUE(s.StopCapture());
    EXPECT_FALSE(s.Capturing());
    EXPECT_FALSE(s.AdapterOpen());
    EXPECT_EQ(library->openAdapters.load(), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionTest, PromiscuousAsksForMode0x20) {
    CaptureOptions o = WithAdapter();
    o.promiscuous = true;
    ASSERT_TRUE(Make(o).StartCapture());
    EXPECT_EQ(library->Calls()[3], "SetHwFilter(32)");
}

TEST_F(SessionTest, ADriverRingSizeGivenReplacesTheDefault) {
    CaptureOptions o = WithAdapter();
    o.driverBufferBytes = 4 * 1024 * 1024;
    ASSERT_TRUE(Make(o).StartCapture());
    EXPECT_EQ(library->Calls()[5], "SetBuff(4194304)");
}

TEST_F(SessionTest, WithoutAnAdapterNameTheLastListEntryIsTakenWhole) {
    CaptureSession& s = Make();
    ASSERT_TRUE(s.StartCapture());
    EXPECT_EQ(s.AdapterName(), u"Desc B|B");
    EXPECT_EQ(library->Calls()[0], "GetAdapterNames(1024)");
    EXPECT_EQ(library->Calls()[1], "CheckLoadState(Desc B|B)");
}

TEST_F(SessionTest, FindDefaultAdapterNameIgnoresAnUnterminatedEntry) {
    CaptureSession& s = Make();
    library->names = std::u16string(1024, u'x'); // fills the buffer, no NUL anywhere
    EXPECT_EQ(s.FindDefaultAdapterName(), u"");
    library->names = u"\0"s;
    EXPECT_EQ(s.FindDefaultAdapterName(), u"");
    library->names = u"only|one\0\0"s;
    EXPECT_EQ(s.FindDefaultAdapterName(), u"only|one");
}

struct StartFailure {
    const char* name;
    std::function<void(FakeCaptureLibrary&, CaptureSession&)> arrange;
    std::vector<std::u16string> messages;
    bool adapterTouched;
};

TEST_F(SessionTest, EveryFailedStartLeavesTheControllerIdle) {
    const std::vector<StartFailure> cases = {
        {"log file not chosen",
         [](FakeCaptureLibrary&, CaptureSession& s) { s.Flags().captureToFile.store(true); },
         {U(capture_text::kSelectLogFile)},
         false},
        {"adapter list unreadable",
         [](FakeCaptureLibrary& l, CaptureSession& s) {
             s.SetAdapterName(u"");
             l.namesOk = false;
         },
         {U(capture_text::kAdapterList), U(capture_text::kAdapterName)},
         false},
        {"adapter list empty",
         [](FakeCaptureLibrary& l, CaptureSession& s) {
             s.SetAdapterName(u"");
             l.names = u"\0"s;
         },
         {U(capture_text::kAdapterName)},
         false},
        {"driver does not know the adapter",
         [](FakeCaptureLibrary& l, CaptureSession&) { l.loadStateOk = false; },
         {},
         false},
        {"adapter does not open",
         [](FakeCaptureLibrary& l, CaptureSession&) { l.openOk = false; },
         {u"Error opening 'Desc A' adapter. Please, reset your device and try again."},
         false},
        {"adapter does not open, and the platform says why",
         [](FakeCaptureLibrary& l, CaptureSession&) {
             l.openOk = false;
             l.openFailureReason = "the capture driver is in use by process 42 (quillet-cli)";
         },
         {u"Error opening 'Desc A' adapter. Please, reset your device and try again.\n"
          u"the capture driver is in use by process 42 (quillet-cli)"},
         false},
        {"promiscuous refused",
         [](FakeCaptureLibrary& l, CaptureSession& s) {
             l.hwFilterOk = false;
             s.SetPromiscuous(true);
         },
         {u"The adapter you selected does not support promiscuous mode operation."},
         true},
        {"all-local refused",
         [](FakeCaptureLibrary& l, CaptureSession&) { l.hwFilterOk = false; },
         {u"Unable to set mode"},
         true},
        {"filter enabled without a text",
         [](FakeCaptureLibrary&, CaptureSession& s) { s.SetFilterEnabled(true); },
         {u"Filter is not set"},
         true},
        {"capture file cannot be created",
         [this](FakeCaptureLibrary&, CaptureSession& s) {
             s.Flags().captureToFile.store(true);
             s.SetCaptureFilePath(FromUtf8((folder / "missing" / "x.cap").string()));
         },
         {u"Unable to open file"},
         true},
        {"no capture thread",
         [](FakeCaptureLibrary&, CaptureSession& s) { s.FailThreadCreationForTesting(true); },
         {u"Unable to create the capture thread"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CaptureSession& s = Make(WithAdapter());
        c.arrange(*library, s);
        EXPECT_FALSE(s.StartCapture());
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_FALSE(s.Capturing());
        EXPECT_FALSE(s.AdapterOpen());
        EXPECT_EQ(library->openAdapters.load(), 0);
        const auto calls = library->Calls();
        const bool opened = std::find(calls.begin(), calls.end(), "OpenAdapter(A)") != calls.end();
        const bool closed = std::find(calls.begin(), calls.end(), "CloseAdapter") != calls.end();
        EXPECT_EQ(closed, c.adapterTouched);
        if (c.adapterTouched) {
            EXPECT_TRUE(opened);
        }
        TearDown();
        links = TestLinks();
    }
}

TEST_F(SessionTest, NoDriverNoMessageNoCall) {
    CaptureSession& s = Make(WithAdapter(), false);
    EXPECT_FALSE(s.StartCapture());
    EXPECT_FALSE(s.TestFilter(u"ip"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(library->Calls().empty());
}

TEST_F(SessionTest, TheFailedThreadStartComesAfterTheClear) {
    CaptureSession& s = Make(WithAdapter());
    s.Store().AddPacket(0, PacketEntry(Record(OpaqueFrame(60))));
    s.FailThreadCreationForTesting(true);
    EXPECT_FALSE(s.StartCapture());
    EXPECT_EQ(s.Store().PacketCount(), 0u);
}

struct FilterErrorCase {
    std::uint32_t word;
    std::string message;
    std::vector<std::u16string> shown;
};

TEST_F(SessionTest, FilterErrorsByErrorWord) {
    const std::vector<FilterErrorCase> cases = {
        {2, "bad field", {u"bad field"}},
        {2, "", {}},
        {3, "ignored", {u"Syntax Error."}},
        {4, "", {U(capture_text::kNoMemory)}},
        {5, "", {u"Unable to get NetType"}},
        {6, "", {u"Unable to get NetInfo"}},
        {7, "", {u"Unknown NetMask"}},
        {9, "", {u"Syntax Error."}},
        {9, "x", {u"Syntax Error."}},
        {9, "no such host", {u"no such host"}},
        {1024, std::string(300, 'm'), {std::u16string(256, u'm')}}, // no NUL in the buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        SetUp();
        CaptureOptions o = WithAdapter();
        o.filterEnabled = true;
        filters->WriteFilterExpression(u"tcp");
        CaptureSession& s = Make(o);
        library->bpfOk = false;
        library->bpfErrorWord = c.word;
        library->bpfMessage = c.message;
        EXPECT_FALSE(s.StartCapture());
        EXPECT_EQ(Messages(), c.shown);
        EXPECT_EQ(library->openAdapters.load(), 0);
        // TestFilter reports the same way.
        EXPECT_FALSE(s.TestFilter(u"tcp"));
        auto again = Messages();
        again.erase(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(c.shown.size()));
        EXPECT_EQ(again, c.shown);
        TearDown();
        links = TestLinks();
    }
}

TEST_F(SessionTest, TestFilterOpensChecksAndClosesAgain) {
    CaptureSession& s = Make(WithAdapter());
    EXPECT_TRUE(s.TestFilter(u"udp port 53 "));
    EXPECT_EQ(library->Calls(),
              (std::vector<std::string>{"OpenAdapter(A)", "SetBpfText(A,udp port 53 ,0,0,1024)",
                                        "CloseAdapter"}));
    library->ClearCalls();
    EXPECT_FALSE(s.TestFilter(u""));
    EXPECT_EQ(library->Calls(), (std::vector<std::string>{"OpenAdapter(A)", "CloseAdapter"}));
    library->openOk = false;
    EXPECT_FALSE(s.TestFilter(u"ip"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(s.AdapterOpen());
}

TEST_F(SessionTest, StoredFilterTextIsTheControllersOwn) {
    filters->WriteFilterExpression(u"arp");
    CaptureSession& s = Make();
    EXPECT_EQ(s.FilterText(), u"arp"); // read at construction
    EXPECT_TRUE(s.StoreFilter(u"tcp and  udp "));
    EXPECT_EQ(filters->ReadFilterExpression(), u"tcp and  udp ");
    filters->WriteFilterExpression(u"icmp");
    EXPECT_EQ(s.ReadStoredFilter(), u"icmp");
    EXPECT_EQ(s.FilterText(), u"icmp");
}

TEST_F(SessionTest, ConfigurationReplacesZeros) {
    CaptureOptions o;
    o.maxPacketsInMem = 0;
    o.maxPacketSize = 0;
    o.maxLogFileSizeKb = 0;
    CaptureSession& s = Make(o);
    EXPECT_EQ(s.MaxPacketsInMemory(), 1000u);
    EXPECT_EQ(s.Store().Limit(), 1000u);
    EXPECT_EQ(s.SnapshotLength(), 1536u);
    EXPECT_EQ(s.Flags().maxCaptureFileSize.load(), 40960u);
    o.maxPacketsInMem = 5;
    o.maxLogFileSizeKb = 2;
    CaptureSession& t = Make(o);
    EXPECT_EQ(t.Store().Limit(), 5u);
    EXPECT_EQ(t.Flags().maxCaptureFileSize.load(), 2048u);
    EXPECT_TRUE(t.AdapterName().empty()); // no default adapter
    t.SetMaxPackets(2);
    EXPECT_EQ(t.Store().Limit(), 2u);
}

TEST_F(SessionTest, PowerUpNoticePassesTheWindowHandleAddress) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    EXPECT_TRUE(s.EnablePowerUpNotice(77));
    EXPECT_EQ(library->powerUpWindow.load(), 77u);
    s.StopCapture();
}

TEST_F(SessionTest, CaptureToAppliesToOneCaptureOnly) {
    CaptureSession& s = Make(WithAdapter());
    const auto path = folder / "one.cap";
    s.SetCaptureFilePath(FromUtf8(path.string()));
    s.Flags().captureToFile.store(true);
    s.SetCaptureFileReserved(true);
    ASSERT_TRUE(s.StartCapture());
    EXPECT_EQ(s.BytesWritten(), 24u);
    QueuePackets(0, 2);
    ASSERT_TRUE(WaitForPackets(2));
    s.StopCapture();
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 2 * (16 + 60));
    EXPECT_TRUE(s.CaptureFilePath().empty());
    EXPECT_FALSE(s.Flags().captureToFile.load());
    EXPECT_FALSE(s.CaptureFileReserved());
    ASSERT_TRUE(s.StartCapture()); // clears the view: numbering starts again
    QueuePackets(2, 1);
    ASSERT_TRUE(WaitForPackets(1));
    s.StopCapture();
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 2 * (16 + 60)); // nothing more written
}

std::uint32_t HeaderSnapshotLength(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return LoadLe32(header + 16);
}

TEST_F(SessionTest, CaptureFileHeaderHoldsTheLongestRecordTheCaptureCanWrite) {
    struct Case {
        std::uint32_t adapterMaximum;
        std::u16string filterText;
        bool filterEnabled;
        std::uint32_t header;
    };
    for (const Case& c : {Case{0, u"", false, 1514}, Case{1514, u"", false, 1514},
                          Case{65549, u"", false, 65549}, Case{65549, u"ip", true, 1536},
                          Case{65549, u"ip", false, 65549}, Case{1514, u"ip", true, 1536}}) {
        SCOPED_TRACE(::testing::Message() << c.adapterMaximum << " " << c.filterEnabled);
        library->maxFrameLength = c.adapterMaximum;
        filters->WriteFilterExpression(c.filterText);
        CaptureOptions o = WithAdapter();
        o.filterEnabled = c.filterEnabled;
        CaptureSession& s = Make(o);
        const auto path = folder / "header.cap";
        s.SetCaptureFilePath(FromUtf8(path.string()));
        s.Flags().captureToFile.store(true);
        ASSERT_TRUE(s.StartCapture());
        s.StopCapture();
        EXPECT_EQ(HeaderSnapshotLength(path), c.header);
    }
}

TEST_F(SessionTest, SavedFileHeaderHoldsTheLongestStoredRecord) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 1, 60);
    QueuePackets(1, 1, 3000);
    ASSERT_TRUE(WaitForPackets(2));
    s.StopCapture();
    const auto path = folder / "saved.cap";
    ASSERT_TRUE(s.SavePackets(FromUtf8(path.string())));
    EXPECT_EQ(HeaderSnapshotLength(path), 3000u);
}

TEST_F(SessionTest, DropCountsAreTheAdaptersWhileOpenAndTheLastOnesAfterTheStop) {
    CaptureSession& s = Make(WithAdapter());
    EXPECT_FALSE(s.DropCounts()) << "no capture yet";
    library->statsOk = true;
    library->stats = {5, 7};
    ASSERT_TRUE(s.StartCapture());
    auto drops = s.DropCounts();
    ASSERT_TRUE(drops);
    EXPECT_EQ(drops->driverDropped, 5u);
    EXPECT_EQ(drops->kernelDropped, 7u);
    library->stats = {6, 8};
    s.StopCapture();
    library->stats = {100, 100};
    drops = s.DropCounts();
    ASSERT_TRUE(drops);
    EXPECT_EQ(drops->driverDropped, 6u) << "read as the adapter closed";
    EXPECT_EQ(drops->kernelDropped, 8u);

    library->statsOk = false;
    ASSERT_TRUE(s.StartCapture());
    EXPECT_FALSE(s.DropCounts()) << "a library that cannot tell";
    s.StopCapture();
}

TEST_F(SessionTest, RestartingKeepsTheFileAndTheList) {
    CaptureSession& s = Make(WithAdapter());
    const auto path = folder / "resume.cap";
    s.SetCaptureFilePath(FromUtf8(path.string()));
    s.Flags().captureToFile.store(true);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 3);
    ASSERT_TRUE(WaitForPackets(3));
    s.SetRestarting(true);
    s.StopCapture();
    EXPECT_TRUE(s.Flags().captureToFile.load());
    ASSERT_TRUE(s.StartCapture()); // clear view on start is on, but restarting
    s.SetRestarting(false);
    EXPECT_EQ(s.Store().PacketCount(), 3u);
    QueuePackets(3, 2);
    ASSERT_TRUE(WaitForPackets(5));
    s.StopCapture();
    EXPECT_EQ(std::filesystem::file_size(path), 24u + 5 * (16 + 60));
    EXPECT_EQ(links.packetList->RowCount(), 5);
}

TEST_F(SessionTest, StopEndsTheThreadWithinOneReadTimeout) {
    library->readTimeoutMs = 1000; // as the driver is asked to
    CaptureSession& s = Make(WithAdapter());
    s.SetStopWaitForTesting(4000);
    ASSERT_TRUE(s.StartCapture());
    ASSERT_TRUE(WaitFor([&] { return library->ReadCount() >= 1; }));
    s.StopCapture();
    EXPECT_TRUE(s.CaptureThreadEnded()); // it ended by itself, well before the give-up
    EXPECT_EQ(library->openAdapters.load(), 0);
}

TEST_F(SessionTest, AThreadThatDoesNotEndIsLetGoAndOutlivesTheSession) {
    CaptureSession& s = Make(WithAdapter());
    s.SetStopWaitForTesting(50);
    ASSERT_TRUE(s.StartCapture());
    ASSERT_TRUE(WaitFor([&] { return library->ReadCount() >= 1; }));
    library->SetHung(true);
    ASSERT_TRUE(WaitFor([&] { return library->HungReads() == 1; })); // inside a hung read
    s.StopCapture();
    EXPECT_FALSE(s.Capturing());
    EXPECT_FALSE(s.AdapterOpen());
    EXPECT_FALSE(s.CaptureThreadEnded());
    EXPECT_EQ(library->openAdapters.load(), 1); // the thread still reads from it
    // A new capture can start beside the stuck thread, with its own buffer.
    ASSERT_TRUE(s.StartCapture());
    s.StopCapture();
    session.reset(); // the session goes while the thread is still stuck
    QueuePackets(0, 3);
    library->SetHung(false);
    ASSERT_TRUE(WaitFor([&] { return library->openAdapters.load() == 0; }));
    EXPECT_EQ(links.packetList->RowCount(), 0); // the thread handled nothing after it was let go
}

TEST_F(SessionTest, AReadFailureEndsTheThreadQuietly) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    EXPECT_TRUE(s.CaptureThreadRunning());
    // The read under way may be the one that fails, so the count need not grow:
    // the thread's end is what shows the failure.
    library->SetFailReads(true);
    ASSERT_TRUE(WaitFor([&] { return !s.CaptureThreadRunning(); }));
    EXPECT_TRUE(s.Capturing()); // until Stop Capture
    s.StopCapture();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(library->openAdapters.load(), 0);
}

} // namespace
} // namespace quillet::test

namespace quillet::test {
namespace {

TEST_F(SessionTest, ASecondStartLeavesTheRunningCaptureAlone) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    library->ClearCalls();
    EXPECT_FALSE(s.StartCapture());
    EXPECT_TRUE(library->Calls().empty());
    // The filter test opens an adapter of its own and leaves the capture's open.
    EXPECT_TRUE(s.TestFilter(u"ip"));
    EXPECT_TRUE(s.AdapterOpen());
    EXPECT_EQ(library->openAdapters.load(), 1);
    QueuePackets(0, 1);
    ASSERT_TRUE(WaitForPackets(1));
    s.StopCapture();
    EXPECT_EQ(library->openAdapters.load(), 0);
}

} // namespace
} // namespace quillet::test
