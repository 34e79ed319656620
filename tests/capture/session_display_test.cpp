#include "app/capture/capture_messages.h"
#include "platform/kernel/text.h"
#include "tests/capture/session_fixture.h"

#include <cerrno>
#include <cstring>
#include <pcap/pcap.h>

namespace quillet::test {
namespace {

class RecordingProgress final : public RefreshProgress {
public:
    void SetRange(std::uint16_t l, std::uint16_t h) override {
        low = l;
        high = h;
    }
    void SetStep(int s) override { step = s; }
    void SetPosition(std::uint32_t p) override { position = p; }
    void Repaint() override { ++repaints; }
    int low = -1, high = -1, step = 0, repaints = 0;
    std::uint32_t position = 0;
};

std::vector<std::u16string> Column0(const ListControl& list) {
    std::vector<std::u16string> out;
    for (const auto& row : list.Rows())
        out.push_back(row[0]);
    return out;
}

std::vector<std::u16string> Numbers(std::uint32_t first, std::uint32_t last) {
    std::vector<std::u16string> out;
    for (std::uint32_t k = first; k <= last; ++k)
        out.push_back(FromUtf8(std::to_string(k)));
    return out;
}

TEST_F(SessionTest, ClearViewEmptiesEverything) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 20);
    ASSERT_TRUE(WaitForPackets(20));
    s.StopCapture();
    links.detailsList->InsertRow(0, u"line");
    s.ClearView();
    EXPECT_EQ(s.Store().PacketCount(), 0u);
    EXPECT_EQ(links.packetList->RowCount(), 0);
    EXPECT_EQ(links.detailsList->RowCount(), 0);
    EXPECT_EQ(s.PacketNumber(), 0u);
    EXPECT_EQ(s.RowCursor(), 0u);
    EXPECT_EQ(s.TrafficCounts(), PacketCounts{});
}

TEST_F(SessionTest, StartTidiesRowsWithAnEmptyColumnFromTheEnd) {
    CaptureSession& s = Make(WithAdapter());
    s.SetClearViewOnStart(false);
    ListControl& list = *links.packetList;
    const std::u16string rows[][3] = {{u"0", u"a", u"m"},
                                      {u"1", u"", u"m"},
                                      {u"2", u"b", u"m"},
                                      {u"3", u"", u"m"},
                                      {u"4", u"c", u""}};
    for (int i = 0; i < 5; ++i) {
        list.InsertRow(i, rows[i][0]);
        list.SetText(i, 1, rows[i][1]);
        list.SetText(i, 2, rows[i][2]);
    }
    ASSERT_TRUE(s.StartCapture());
    s.StopCapture();
    EXPECT_EQ(Column0(list), (std::vector<std::u16string>{u"0", u"1", u"2"}));
}

TEST_F(SessionTest, RefreshListBackToTheLiveListAfterFortyAndAfterSix) {
    struct Case {
        std::uint32_t packets;
        std::vector<std::u16string> rows;
        std::uint32_t cursor;
        std::u16string nextRow0;
        int nextRowCount;
    };
    const Case cases[] = {{40, Numbers(25, 39), 0, u"40", 15}, {6, Numbers(0, 5), 6, u"0", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packets);
        SetUp();
        CaptureSession& s = Make(WithAdapter());
        ASSERT_TRUE(s.StartCapture());
        QueuePackets(0, c.packets);
        ASSERT_TRUE(WaitForPackets(c.packets));
        ASSERT_TRUE(s.RefreshList(1, -1, nullptr));
        EXPECT_EQ(Column0(*links.packetList), Numbers(0, c.packets - 1));
        ASSERT_TRUE(s.RefreshList(0, -1, nullptr));
        EXPECT_EQ(Column0(*links.packetList), c.rows);
        EXPECT_EQ(s.RowCursor(), c.cursor);
        QueuePackets(c.packets, 1);
        ASSERT_TRUE(WaitForPackets(c.packets + 1));
        s.StopCapture();
        EXPECT_EQ(links.packetList->Text(0, 0), c.nextRow0);
        EXPECT_EQ(links.packetList->RowCount(), c.nextRowCount);
        EXPECT_EQ(links.packetList->Text(c.nextRowCount - 1, 0) ==
                      FromUtf8(std::to_string(c.packets)),
                  c.nextRowCount == 7);
        TearDown();
        links = TestLinks();
    }
}

TEST_F(SessionTest, RefreshedRowsAreNotCountedAgain) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 5);
    ASSERT_TRUE(WaitForPackets(5));
    s.StopCapture();
    const PacketCounts before = s.TrafficCounts();
    ASSERT_TRUE(s.RefreshList(1, -1, nullptr));
    EXPECT_EQ(s.TrafficCounts(), before);
    EXPECT_EQ(links.packetList->Text(4, 1), u"UDP: 192.168.0.5(1004) > 10.0.0.1(53)");
}

TEST_F(SessionTest, DetailsPaneOf1500PacketsWithLimit1000) {
    CaptureOptions o = WithAdapter();
    o.maxPacketsInMem = 1000;
    soundsOn = false;
    CaptureSession& s = Make(o);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 1500);
    ASSERT_TRUE(WaitForPackets(1500));
    s.StopCapture();
    RecordingProgress progress;
    ASSERT_TRUE(s.RefreshList(1, -1, &progress));
    EXPECT_EQ(Column0(*links.packetList), Numbers(500, 1499));
    EXPECT_EQ(progress.low, 500);
    EXPECT_EQ(progress.high, 1499);
    EXPECT_EQ(progress.step, 1);
    EXPECT_FALSE(s.Flags().listBusy.load());
}

TEST_F(SessionTest, DetailsOfASelectedPacket) {
    CaptureOptions o = WithAdapter();
    o.maxPacketsInMem = 3;
    CaptureSession& s = Make(o);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 5);
    ASSERT_TRUE(WaitForPackets(5));
    s.StopCapture();
    EXPECT_TRUE(s.RefreshList(1, 4, nullptr));
    EXPECT_GT(links.detailsList->RowCount(), 3);
    // A packet the store no longer holds empties the pane.
    EXPECT_FALSE(s.RefreshList(1, 0, nullptr));
    EXPECT_EQ(links.detailsList->RowCount(), 0);
}

TEST_F(SessionTest, SavePacketsWritesTheOldestFirst) {
    CaptureOptions o = WithAdapter();
    o.maxPacketsInMem = 3;
    CaptureSession& s = Make(o);
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 8); // the store keeps 5, 6 and 7
    ASSERT_TRUE(WaitForPackets(8));
    s.StopCapture();
    const auto path = folder / "saved.cap";
    ASSERT_TRUE(s.SavePackets(FromUtf8(path.string())));
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(path.c_str(), error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_EQ(pcap_snapshot(p), 1514); // no filter text
    std::vector<long> seconds;
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(p, &h, &data) == 1) {
        seconds.push_back(h->ts.tv_sec);
        EXPECT_EQ(h->caplen, 60u);
    }
    pcap_close(p);
    EXPECT_EQ(seconds, (std::vector<long>{5, 6, 7}));
}

// Packets of another link kind (a cooked capture opened into the store) are
// saved under their own link type, so the file reads back as it was.
TEST_F(SessionTest, SavePacketsKeepsTheLinkTypeOfTheKeptPackets) {
    CaptureSession& s = Make(WithAdapter());
    CaptureRecordHeader header;
    header.seconds = 9;
    header.capturedLength = 40;
    header.wireLength = 40;
    header.link = LinkKind::LinuxCooked;
    const std::vector<std::uint8_t> frame(40, 0x45);
    s.Store().AddPacket(0, PacketEntry::FromParts(header, frame));
    const auto path = folder / "cooked.cap";
    ASSERT_TRUE(s.SavePackets(FromUtf8(path.string())));
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_open_offline(path.c_str(), error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_EQ(pcap_datalink(p), DLT_LINUX_SLL);
    pcap_close(p);
}

TEST_F(SessionTest, SavePacketsIsRefusedWhileTheCaptureFileIsReserved) {
    CaptureSession& s = Make(WithAdapter());
    s.SetCaptureFileReserved(true);
    const auto path = folder / "refused.cap";
    EXPECT_FALSE(s.SavePackets(FromUtf8(path.string())));
    EXPECT_FALSE(std::filesystem::exists(path));
    s.SetCaptureFileReserved(false);
    EXPECT_FALSE(s.SavePackets(FromUtf8((folder / "no" / "such.cap").string())));
}

TEST_F(SessionTest, AFailedSaveSaysWhyEvenWhenOnlyTheWritesFail) {
    CaptureSession& s = Make(WithAdapter());
    ASSERT_TRUE(s.StartCapture());
    QueuePackets(0, 3);
    ASSERT_TRUE(WaitForPackets(3));
    s.StopCapture();
    std::filesystem::create_directories(folder / "a folder");
    const struct {
        std::filesystem::path path;
        int error;
    } cases[] = {
        {folder / "no" / "such.cap", ENOENT},
        {folder / "a folder", EISDIR},
        // Made and opened, but every write fails: a full disk.
        {"/dev/full", ENOSPC},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(s.SavePackets(FromUtf8(c.path.string()), &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path << ": " << std::strerror(error);
    }
    s.SetCaptureFileReserved(true);
    int error = 0;
    EXPECT_FALSE(s.SavePackets(FromUtf8((folder / "reserved.cap").string()), &error));
    EXPECT_EQ(error, EBUSY);
    s.SetCaptureFileReserved(false);
}

TEST(CaptureText, TheSystemsOwnTexts) {
    using namespace capture_text;
    const struct {
        std::u16string_view text;
        std::u16string_view expected;
    } texts[] = {
        {kAdapterName, u"Unable to get the adapter name"},
        {kNoMemory, u"Not enough memory available for the application. Memory allocation failed."},
        {kUnableToSetMode, u"Unable to set mode"},
        {kFilterNotSet, u"Filter is not set"},
        {kUnableToOpenFile, u"Unable to open file"},
        {kNoCaptureThread, u"Unable to create the capture thread"},
        {kAdapterList, u"Unable to get the list of adapters."},
        {kSelectLogFile, u"Please select the log file."},
        {kSyntaxError, u"Syntax Error."},
        {kNetType, u"Unable to get NetType"},
        {kNetInfo, u"Unable to get NetInfo"},
        {kNetMask, u"Unknown NetMask"},
        {kPromiscuousRefused,
         u"The adapter you selected does not support promiscuous mode operation."},
        {kSaveQuestion, u"Do you want to save the captured Packets?"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(t.text, t.expected);
    EXPECT_EQ(AdapterOpenError(u"Wireless LAN"),
              u"Error opening 'Wireless LAN' adapter. Please, reset your device and try again.");
}

TEST(CaptureText, SavedMessage) {
    EXPECT_EQ(capture_text::PacketsSaved(1000, u"\\My Documents\\Packets.cap"),
              u"1000 packets saved to \\My Documents\\Packets.cap.");
}

} // namespace
} // namespace quillet::test
