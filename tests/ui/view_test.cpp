#include "app/capture/capture_session.h"
#include "app/decode/format_packet_details.h"
#include "app/decode/packet_row.h"
#include "app/res/resource_ids.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/owner_draw_menu.h"
#include "app/ui/splitter_bar.h"
#include "app/ui/state_line.h"
#include "app/ui/user_prompts.h"
#include "base/bytes.h"
#include "view_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace quillet::ui::testing {
namespace {

QStringList Numbers(int first, int last) {
    QStringList numbers;
    for (int n = first; n <= last; ++n) {
        numbers << QString::number(n);
    }
    return numbers;
}

QStringList ExpectedDetails(CaptureSession& session, std::uint32_t number) {
    const auto entry = session.Store().FindPacket(number);
    if (!entry) {
        return {};
    }
    DetailLines lines;
    FormatPacketDetails(ByteView(entry->Bytes()), lines, session.Flags().decodeLevel.load());
    QStringList texts;
    for (const std::string& line : lines) {
        texts << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    return texts;
}

std::set<int> EnabledMenuCommands(CMainFrame& frame) {
    std::set<int> enabled;
    for (COwnerDrawMenu* menu : {frame.ToolsMenu(), frame.OptionsMenu()}) {
        for (const auto& item : menu->Items()) {
            if (!item.separator && item.enabled) {
                enabled.insert(item.commandId);
            }
        }
    }
    return enabled;
}

TEST_F(ViewTest, TheListsColumnTitles) {
    StartView();
    const auto titles = [](const ListMirrorModel* model) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->headerData(column, Qt::Horizontal).toString();
        return texts.join(QLatin1Char('|')).toStdString();
    };
    EXPECT_EQ(titles(view_->PacketModel()),
              "Index|Protocol: Source(port) > Destination(port)|MAC Address|Info");
    EXPECT_EQ(titles(view_->DetailsModel()), "Packet Details");
}

// "Decode Modern Protocols" keeps its flag in a section of its own and shows
// the Info column at the full level only; the system's keys stay as they are.
TEST_F(ViewTest, DecodeModernProtocolsTogglesTheLevelAndTheInfoColumn) {
    StartView();
    auto* list = view_->findChild<QTableView*>(QStringLiteral("PacketList"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isColumnHidden(quillet::kInfoColumn));
    EXPECT_EQ(view_->Session().Flags().decodeLevel.load(), DecodeLevel::Full);
    EXPECT_FALSE(settings_->GetInt32(settings::kDecode, settings::kModernProtocols).Ok());

    view_->OnCommand(kCmdDecodeModern);
    EXPECT_TRUE(list->isColumnHidden(quillet::kInfoColumn));
    EXPECT_EQ(view_->Session().Flags().decodeLevel.load(), DecodeLevel::Classic);
    const auto stored = settings_->GetInt32(settings::kDecode, settings::kModernProtocols);
    ASSERT_TRUE(stored.Ok());
    EXPECT_EQ(*stored, 0);
    EXPECT_EQ(CommandRule(kCmdDecodeModern, view_->CurrentCommandContext()).checked, false);

    view_->OnCommand(kCmdDecodeModern);
    EXPECT_FALSE(list->isColumnHidden(quillet::kInfoColumn));
    EXPECT_EQ(view_->Session().Flags().decodeLevel.load(), DecodeLevel::Full);
}

TEST_F(ViewTest, LiveListReusesItsFifteenRows) {
    StartView();
    ASSERT_TRUE(view_->Capturing());
    Feed(40);
    WaitForPackets(40);
    // Packets 30 to 39 took rows 0 to 9 on their third round; 25 to 29 stay from the second.
    QStringList expected = Numbers(30, 39) + Numbers(25, 29);
    EXPECT_EQ(PacketNumbers(), expected);
    EXPECT_EQ(view_->PacketModel()->Text(0, 1).left(4), QStringLiteral("UDP:"));
    EXPECT_EQ(view_->PacketModel()->Text(0, 2).isEmpty(), false);
    // The selection and the focus follow the newest packet.
    ASSERT_TRUE(WaitUntil([&] {
        view_->SyncLists();
        const auto rows = view_->PacketList()->selectionModel()->selectedRows();
        return rows.size() == 1 && rows.first().row() == 9;
    }));
    EXPECT_EQ(view_->PacketList()->currentIndex().row(), 9);
}

TEST_F(ViewTest, DetailsPaneListsEveryStoredPacketAndTheSelectedPacketsLines) {
    StartView();
    Feed(40);
    WaitForPackets(40);
    Run(kCmdViewPacketDetails);
    ASSERT_TRUE(view_->DetailsShown());
    EXPECT_EQ(PacketNumbers(), Numbers(0, 39));
    ASSERT_NE(view_->SplitterBar(), nullptr);
    EXPECT_FALSE(view_->ProgressBar()->isVisible());
    EXPECT_GT(view_->DetailsList()->height(), 0);
    // The packet list ends one border past the bar's top.
    EXPECT_EQ(view_->PacketList()->geometry().top() + view_->PacketList()->height(),
              view_->SplitterBar()->geometry().top() + CSplitterBar::kBorder);

    // The last row is selected and its packet's lines are shown.
    EXPECT_EQ(view_->LastDetailsKey(), 39);
    EXPECT_EQ(DetailLines(), ExpectedDetails(view_->Session(), 39));
    EXPECT_FALSE(DetailLines().isEmpty());

    // Selecting another row shows that packet.
    view_->PacketList()->selectRow(5);
    view_->SyncLists();
    EXPECT_EQ(view_->LastDetailsKey(), 5);
    EXPECT_EQ(DetailLines(), ExpectedDetails(view_->Session(), 5));
    EXPECT_NE(DetailLines(), ExpectedDetails(view_->Session(), 39));

    // Packets keep arriving during the details mode: appended at their number.
    Feed(2, 2000);
    WaitForPackets(42);
    EXPECT_EQ(PacketNumbers(), Numbers(0, 41));

    // Hiding the pane rebuilds the live list: packets 27 to 41 in rows 0 to 14.
    Run(kCmdDetailsButton);
    EXPECT_FALSE(view_->DetailsShown());
    EXPECT_EQ(view_->SplitterBar(), nullptr);
    EXPECT_EQ(PacketNumbers(), Numbers(27, 41));
    EXPECT_EQ(view_->DetailsModel()->rowCount(), 0);
    // ... and the next packet reuses row 0.
    Feed(1, 3000);
    WaitForPackets(43);
    EXPECT_EQ(view_->PacketModel()->Text(0, 0), QStringLiteral("42"));
    EXPECT_EQ(view_->PacketModel()->rowCount(), 15);
}

TEST_F(ViewTest, DetailsPaneHonoursTheStoreLimitAndFewPacketsAppendAfterHiding) {
    SetOption(settings::kMaxPacketsInMem, 20);
    StartView();
    Feed(30);
    WaitForPackets(30);
    Run(kCmdViewPacketDetails);
    // Only the newest 20 are kept.
    EXPECT_EQ(PacketNumbers(), Numbers(10, 29));
    EXPECT_EQ(view_->ProgressBar()->minimum(), 10);
    EXPECT_EQ(view_->ProgressBar()->maximum(), 29);

    // One more packet pushes packet 10 out of the store; its row stays, its details go.
    Feed(1, 5000);
    WaitForPackets(31);
    EXPECT_FALSE(view_->Session().Store().FindPacket(10));
    view_->PacketList()->selectRow(0);
    view_->SyncLists();
    EXPECT_EQ(view_->PacketModel()->Text(0, 0), QStringLiteral("10"));
    EXPECT_EQ(view_->LastDetailsKey(), 10);
    EXPECT_EQ(view_->DetailsModel()->rowCount(), 0);

    Run(kCmdClearView);
    EXPECT_EQ(view_->PacketModel()->rowCount(), 0);
    EXPECT_EQ(view_->DetailsModel()->rowCount(), 0);
    Feed(6);
    WaitForPackets(6);
    Run(kCmdViewPacketDetails);
    EXPECT_EQ(PacketNumbers(), Numbers(0, 5));
    Feed(1, 4000);
    WaitForPackets(7);
    EXPECT_EQ(PacketNumbers(), Numbers(0, 6));
}

// Many kept packets fill the list in slices: the command returns with the first rows
// shown, the window answers its events while the rest follows, and the progress bar
// runs over packet numbers past 65,535 (a 16-bit range once stopped it short).
TEST_F(ViewTest, DetailsPaneFillsInSlicesWithAProgressBarForAnyNumber) {
    SetOption(settings::kMaxPacketsInMem, 30000);
    StartView();
    Feed(70000);
    WaitForPackets(70000);
    Run(kCmdStopCapture);

    // Slices of a millisecond: however fast the machine, 30,000 rows take many of them.
    view_->SetRefillSliceMs(1);
    std::vector<int> positions;
    QObject::connect(view_->ProgressBar(), &QProgressBar::valueChanged,
                     [&positions](int value) { positions.push_back(value); });
    // An event posted as the bar first moves is answered before the next slice runs,
    // however many slices the machine's speed makes of the list.
    bool posted = false;
    bool answered = false;
    bool answeredWhileFilling = false;
    QObject::connect(view_->ProgressBar(), &QProgressBar::valueChanged, [&](int) {
        if (posted)
            return;
        posted = true;
        QTimer::singleShot(0, [&] {
            answered = true;
            answeredWhileFilling = view_->RefillRunning();
        });
    });
    frame_->RunCommand(kCmdViewPacketDetails);
    ASSERT_TRUE(view_->RefillRunning());
    EXPECT_GT(view_->PacketModel()->rowCount(), 0);
    EXPECT_LT(view_->PacketModel()->rowCount(), 30000);
    EXPECT_EQ(view_->PacketModel()->Text(0, 0), QStringLiteral("40000"));
    ASSERT_TRUE(WaitUntil([&] { return !view_->RefillRunning(); }, 60000));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(answeredWhileFilling);

    EXPECT_EQ(view_->ProgressBar()->minimum(), 40000);
    EXPECT_EQ(view_->ProgressBar()->maximum(), 69999);
    ASSERT_GE(positions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), 69999);
    view_->SyncLists();
    EXPECT_EQ(view_->PacketModel()->rowCount(), 30000);
    EXPECT_EQ(view_->LastDetailsKey(), 69999);
    EXPECT_FALSE(view_->Session().Flags().listBusy.load());
    // At the largest font the Index column grows for the five-digit numbers, past its
    // first 45 pixels.
    for (int step = 0; step < 3; ++step)
        Run(kCmdFontSize);
    view_->UpdateStateLine();
    const QFontMetrics metrics(view_->PacketList()->font());
    ASSERT_GT(metrics.horizontalAdvance("69999") + 8, 45);
    EXPECT_GE(view_->PacketList()->columnWidth(0), metrics.horizontalAdvance("69999") + 8);
}

// The same command while the list still fills goes back to the live list at once.
TEST_F(ViewTest, HidingThePaneWhileItFillsEndsTheFill) {
    SetOption(settings::kMaxPacketsInMem, 30000);
    StartView();
    Feed(30000);
    WaitForPackets(30000);
    Run(kCmdStopCapture);
    view_->SetRefillSliceMs(1);
    frame_->RunCommand(kCmdViewPacketDetails);
    ASSERT_TRUE(view_->RefillRunning());
    Run(kCmdViewPacketDetails);
    EXPECT_FALSE(view_->RefillRunning());
    EXPECT_FALSE(view_->DetailsShown());
    EXPECT_FALSE(view_->Session().Flags().listBusy.load());
    EXPECT_EQ(PacketNumbers(), Numbers(29985, 29999));
}

// The state line in its full and its compact form.
TEST(StateLine, Texts) {
    struct Case {
        StateFacts facts;
        const char* full;
        const char* compact;
    } const cases[] = {
        {{}, "no adapter | stopped | filter off | 0 kept", "no adapter | off | 0"},
        {{QStringLiteral("eth0"), true, true, 1234, 5, std::nullopt, {}},
         "eth0 | capturing | filter on | 1234 kept | 5 dropped",
         "eth0 | on | filter | 1234 | 5 dropped"},
        {{QStringLiteral("REPLAY1"), false, false, 4000000000u, std::nullopt, std::nullopt, {}},
         "REPLAY1 | stopped | filter off | 4000000000 kept",
         "REPLAY1 | off | 4000000000"},
        // A display filter shows some of the kept packets; a note comes last.
        {{QStringLiteral("eth0"), true, false, 1234, std::nullopt, 12,
          QStringLiteral("\"x\" not found")},
         "eth0 | capturing | filter off | shown 12 of 1234 | \"x\" not found",
         "eth0 | on | 12/1234 | \"x\" not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StateText(c.facts).toStdString(), c.full);
        EXPECT_EQ(StateText(c.facts, true).toStdString(), c.compact);
    }
}

// The real window's state line follows the capture: adapter, capturing or not, the
// filter, the packets kept and what the capture library says was dropped; on a
// handheld's screen it takes its compact form or goes, and never cuts a text.
TEST_F(ViewTest, StateLineFollowsTheCapture) {
    library_->statsOk = true;
    library_->stats.driverDropped = 3;
    library_->stats.kernelDropped = 4;
    StartView();
    Feed(5);
    WaitForPackets(5);
    view_->UpdateStateLine();
    QLabel* line = view_->StateLine();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text().toStdString(), "TEST1 | capturing | filter off | 5 kept | 7 dropped");
    EXPECT_EQ(line->geometry().bottom(), view_->height() - 1);
    EXPECT_LE(line->geometry().top(), view_->PacketList()->geometry().bottom() + 1);

    Run(kCmdStopCapture);
    library_->statsOk = false; // after the stop the last counts read stay
    view_->UpdateStateLine();
    EXPECT_EQ(line->text().toStdString(), "TEST1 | stopped | filter off | 5 kept | 7 dropped");
    Run(kCmdClearView);
    view_->UpdateStateLine();
    EXPECT_TRUE(line->text().contains(QStringLiteral("| 0 kept")));

    for (const QSize size : {QSize(240, 320), QSize(120, 320)}) {
        frame_->resize(size);
        QApplication::processEvents();
        view_->UpdateStateLine();
        if (line->isVisible()) {
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()),
                      line->contentsRect().width())
                << size.width();
            EXPECT_EQ(view_->PacketList()->height() + line->height(), view_->height());
        } else {
            EXPECT_EQ(view_->PacketList()->height(), view_->height()) << size.width();
        }
    }
}

// Column widths and the place the splitter bar was dragged to come back at the next
// start.
TEST_F(ViewTest, ColumnWidthsAndTheSplitterComeBack) {
    StartView();
    Feed(10);
    WaitForPackets(10);
    Run(kCmdStopCapture);
    const int widths[] = {61, 222, 181};
    for (int column = 0; column < 3; ++column)
        view_->PacketList()->setColumnWidth(column, widths[column]);
    view_->DetailsList()->setColumnWidth(0, 345);
    Run(kCmdViewPacketDetails);
    CSplitterBar* bar = view_->SplitterBar();
    ASSERT_NE(bar, nullptr);
    // Drag the bar up to a third of the lists' height.
    const int lists = view_->PacketList()->height() + view_->DetailsList()->height();
    const QPoint grip = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip.x(), grip.y() - lists / 6),
                     bar->mapToGlobal(QPointF(grip.x(), grip.y() - lists / 6)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier,
                        QPoint(grip.x(), grip.y() - lists / 6));
    const int dragged = view_->PacketList()->height();
    ASSERT_LT(dragged, lists / 2 - lists / 12);
    frame_->close();
    EXPECT_EQ(settings_->GetInt32("DESKTOP", "SummaryWidth").Value(), 222);

    frame_.reset();
    StartView();
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(view_->PacketList()->columnWidth(column), widths[column]) << column;
    EXPECT_EQ(view_->DetailsList()->columnWidth(0), 345);
    Run(kCmdStopCapture);
    Run(kCmdViewPacketDetails);
    EXPECT_NEAR(view_->PacketList()->height(), dragged, 3);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A classic capture file's packet records: everything after its 24-byte header.
QByteArray Records(const QByteArray& file) {
    return file.mid(24);
}

const QString kSample = QStringLiteral(QUILLET_SOURCE_DIR "/data/sample.cap");

// Open Capture File... (Ctrl+O) loads the file once into the store, numbered from 0
// with its own times, counts it, shows it in the details pane without an adapter, and
// Save Packets To then writes the same records.
TEST_F(ViewTest, AnOpenedCaptureFileIsShownCountedAndSavedUnchanged) {
    StartView(false);
    ASSERT_FALSE(view_->AdapterChosen());
    openPath_ = kSample;
    Run(kCmdOpenCaptureFile);
    ASSERT_EQ(choosers_.size(), 1);
    EXPECT_TRUE(choosers_[0].startsWith(QStringLiteral("Open capture file ")));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    CaptureSession& session = view_->Session();
    EXPECT_EQ(session.Store().PacketCount(), 323u);
    EXPECT_EQ(session.PacketNumber(), 323u);
    EXPECT_TRUE(view_->DetailsShown());
    EXPECT_EQ(PacketNumbers(), Numbers(0, 322));
    EXPECT_EQ(view_->LastDetailsKey(), 322);
    EXPECT_FALSE(DetailLines().isEmpty());
    EXPECT_EQ(session.TrafficCounts().values[0], 323u);
    view_->UpdateStateLine();
    EXPECT_EQ(view_->StateLine()->text().toStdString(),
              "sample.cap | stopped | filter off | 323 kept");
    // The first record's own time: 0x65f2c2dd s, 0x493e0 us.
    const auto first = session.Store().FindPacket(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Header().seconds, 0x65f2c2ddu);
    EXPECT_EQ(first->Header().microseconds, 0x493e0u);

    savePath_ = folders_->Path(QStringLiteral("saved.cap"));
    Run(kCmdSavePacketsTo);
    const QByteArray saved = FileBytes(savePath_);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(Records(saved), Records(FileBytes(kSample)));
}

// A file longer than the store's bound keeps its newest packets and says so; one that
// ends inside a record keeps what came before; one that is not there is named.
TEST_F(ViewTest, OpeningAFileSaysWhatItCouldNotKeep) {
    const QByteArray sample = FileBytes(kSample);
    const QString cut = folders_->Path(QStringLiteral("cut.cap"));
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The header, the first record (16 + 60 bytes) and half of the second.
        file.write(sample.left(24 + 76 + 40));
    }
    const QString missing = folders_->Path(QStringLiteral("missing.cap"));
    struct Case {
        QString path;
        int limit;
        std::uint32_t kept;
        std::uint32_t firstNumber;
        QString message;
    } const cases[] = {
        {kSample, 100, 100, 223,
         QStringLiteral("The capture file %1 holds 323 packets; the newest 100 are kept (Set "
                        "Buffer Size bounds the packets kept).")
             .arg(kSample)},
        {cut, 1000, 1, 0,
         QStringLiteral("The capture file %1 ends early after 1 packets: ").arg(cut)},
        {missing, 1000, 0, 0,
         QStringLiteral("Unable to open the capture file %1: No such file or directory")
             .arg(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        frame_.reset();
        messages_.clear();
        SetOption(settings::kMaxPacketsInMem, c.limit);
        StartView(false);
        openPath_ = c.path;
        Run(kCmdOpenCaptureFile);
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].startsWith(c.message)) << messages_[0].toStdString();
        EXPECT_EQ(view_->Session().Store().PacketCount(), c.kept);
        if (c.kept > 0) {
            EXPECT_EQ(PacketNumbers().value(0), QString::number(c.firstNumber));
        }
    }
}

TEST_F(ViewTest, EnableRulesBeforeAnAdapterIsChosenAndDuringACapture) {
    StartView(false);
    EXPECT_FALSE(view_->AdapterChosen());
    EXPECT_FALSE(view_->Capturing());
    EXPECT_EQ(
        EnabledMenuCommands(*frame_),
        (std::set<int>{kCmdAbout, kCmdExit, kCmdClearViewOnStart, kCmdSounds, kCmdSelectAdapter,
                       kCmdOpenCaptureFile, kCmdRecentFiles, kCmdDecodeModern, kCmdTimeOfDay,
                       kCmdTimeSinceFirst, kCmdTimeSincePrevious, kCmdTimeDateAndTime}));
    EXPECT_TRUE(frame_->BarAction(kCmdFontSize)->isEnabled());
    EXPECT_FALSE(frame_->BarAction(kCmdStartCapture)->isEnabled());
    EXPECT_FALSE(frame_->BarAction(kCmdDetailsButton)->isEnabled());
    // A disabled command from the bar's number does nothing.
    Run(kCmdStartCapture);
    EXPECT_EQ(library_->opens.load(), 0);

    frame_.reset();
    StartView(true);
    ASSERT_TRUE(view_->Capturing());
    EXPECT_EQ(EnabledMenuCommands(*frame_),
              (std::set<int>{kCmdStopCapture, kCmdClearView, kCmdViewPacketDetails,
                             kCmdViewStatistics, kCmdAbout, kCmdExit, kCmdFind, kCmdFindNext,
                             kCmdFindPrevious, kCmdDisplayFilter, kCmdFollowStream,
                             kCmdConversations, kCmdGoToPacket, kCmdTimeOfDay, kCmdTimeSinceFirst,
                             kCmdTimeSincePrevious, kCmdTimeDateAndTime}));
    for (int id : {kCmdStopCapture, kCmdDetailsButton, kCmdViewStatistics, kCmdFontSize}) {
        EXPECT_TRUE(frame_->BarAction(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(frame_->BarAction(kCmdStartCapture)->isEnabled());

    Run(kCmdStopCapture);
    EXPECT_FALSE(view_->Capturing());
    EXPECT_EQ(library_->openAdapters.load(), 0);
    // Idle with an empty store: everything but Stop Capture and Save Packets To ...
    const std::set<int> idle = EnabledMenuCommands(*frame_);
    EXPECT_EQ(idle.count(kCmdSavePacketsTo), 0u);
    EXPECT_EQ(idle.count(kCmdStopCapture), 0u);
    EXPECT_EQ(idle.count(kCmdStartCapture), 1u);
    EXPECT_EQ(idle.count(kCmdPromiscuousMode), 1u);
}

TEST_F(ViewTest, TogglesWriteTheirOptionsAndSwapTheirImages) {
    StartView();
    Run(kCmdStopCapture);
    struct Case {
        int id;
        std::string_view key;
    };
    const Case cases[] = {
        {kCmdClearViewOnStart, settings::kClearViewOnStart},
        {kCmdPromiscuousMode, settings::kPromiscuousMode},
        {kCmdSounds, settings::kSoundsEnabled},
    };
    for (const Case& c : cases) {
        const std::int32_t before = Option(c.key);
        ASSERT_TRUE(before == 0 || before == 1) << c.key;
        Run(c.id);
        EXPECT_EQ(Option(c.key), 1 - before) << c.key;
        EXPECT_EQ(frame_->OptionsMenu()->FindItem(c.id)->bitmapId,
                  before == 0 ? res::kBitmapCheckOn : res::kBitmapCheckOff)
            << c.key;
        Run(c.id);
        EXPECT_EQ(Option(c.key), before) << c.key;
    }
    // Promiscuous mode reaches the adapter at the next start.
    Run(kCmdPromiscuousMode);
    Run(kCmdStartCapture);
    EXPECT_EQ(library_->hwFilter.load(), 0x20u);
    // ... and cannot change during a capture.
    Run(kCmdPromiscuousMode);
    EXPECT_EQ(Option(settings::kPromiscuousMode), 1);
}

TEST_F(ViewTest, EnableFilterNeedsAStoredFilterText) {
    StartView();
    Run(kCmdStopCapture);
    Run(kCmdEnableFilter);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Filter is not set")});
    EXPECT_EQ(Option(settings::kFilterEnabled), 0);
    EXPECT_EQ(frame_->OptionsMenu()->FindItem(kCmdEnableFilter)->bitmapId, res::kBitmapCheckOff);

    view_->Session().StoreFilter(u"udp");
    Run(kCmdEnableFilter);
    EXPECT_EQ(Option(settings::kFilterEnabled), 1);
    EXPECT_EQ(frame_->OptionsMenu()->FindItem(kCmdEnableFilter)->bitmapId, res::kBitmapCheckOn);
    Run(kCmdEnableFilter);
    EXPECT_EQ(Option(settings::kFilterEnabled), 0);
    EXPECT_EQ(messages_.size(), 1);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The frames' sizes from a capture file's records, after checking its global header.
std::vector<std::uint32_t> RecordSizes(const QByteArray& file) {
    std::vector<std::uint32_t> sizes;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData());
    if (file.size() < 24 || LoadLe32(bytes) != 0xa1b2c3d4u || LoadLe16(bytes + 4) != 2 ||
        LoadLe16(bytes + 6) != 3 || LoadLe32(bytes + 20) != 1) {
        return sizes;
    }
    std::size_t offset = 24;
    while (offset + 16 <= static_cast<std::size_t>(file.size())) {
        const std::uint32_t captured = LoadLe32(bytes + offset + 8);
        sizes.push_back(captured);
        offset += 16 + captured;
    }
    EXPECT_EQ(offset, static_cast<std::size_t>(file.size()));
    return sizes;
}

TEST_F(ViewTest, CaptureToAndSavePacketsToWriteFilesThatReadBack) {
    StartView();
    Run(kCmdStopCapture);
    savePath_ = folders_->Path(QStringLiteral("live.cap"));
    Run(kCmdCaptureTo);
    ASSERT_TRUE(view_->Capturing());
    EXPECT_TRUE(view_->Session().CaptureFileReserved());
    Feed(3);
    WaitForPackets(3);
    Run(kCmdStopCapture);
    EXPECT_FALSE(view_->Session().CaptureFileReserved());
    const std::vector<std::uint32_t> frameSizes = {
        static_cast<std::uint32_t>(UdpFrame(1000, 8).size()),
        static_cast<std::uint32_t>(UdpFrame(1001, 9).size()),
        static_cast<std::uint32_t>(UdpFrame(1002, 10).size())};
    EXPECT_EQ(RecordSizes(ReadFile(savePath_)), frameSizes);

    savePath_ = folders_->Path(QStringLiteral("saved.cap"));
    Run(kCmdSavePacketsTo);
    EXPECT_EQ(messages_.back(), QStringLiteral("3 packets saved to %1.").arg(savePath_));
    // Oldest first, the same frames as captured.
    EXPECT_EQ(RecordSizes(ReadFile(savePath_)), frameSizes);
    EXPECT_EQ(ReadFile(savePath_).mid(24), ReadFile(folders_->Path("live.cap")).mid(24));
    const QString start = folders_->Path(QStringLiteral("Packets.cap"));
    EXPECT_EQ(choosers_.join(QLatin1Char('\n')).toStdString(),
              ("Capture packets to " + start + "\nSave packets to " + start).toStdString());

    // A cancelled chooser changes nothing.
    savePath_.clear();
    const int shown = messages_.size();
    Run(kCmdSavePacketsTo);
    Run(kCmdCaptureTo);
    EXPECT_FALSE(view_->Capturing());
    EXPECT_EQ(messages_.size(), shown);
}

TEST(CaptureFileNames, ANameWithoutAnExtensionGetsCap) {
    struct Case {
        const char* chosen;
        const char* used;
    };
    const Case cases[] = {
        {"/tmp/x/packets", "/tmp/x/packets.cap"},
        {"/tmp/x/packets.", "/tmp/x/packets.cap"},
        {"/tmp/x/packets.cap", "/tmp/x/packets.cap"},
        {"/tmp/x/packets.pcap", "/tmp/x/packets.pcap"},
        {"/tmp/x.d/packets", "/tmp/x.d/packets.cap"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithCaptureExtension(QString::fromLatin1(c.chosen)).toStdString(), c.used)
            << c.chosen;
    }
}

// The real chooser, answered by closing it as soon as it is shown.
TEST(CaptureFileChooser, OffersOnlyTheCaptureFormatStartingAtPacketsCap) {
    IsolatedFolders folders;
    SetPromptHandlers({});
    QString title;
    QStringList filters;
    QString suffix;
    QString directory;
    bool saving = false;
    bool asksBeforeOverwriting = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (chooser == nullptr) {
            return;
        }
        poll.stop();
        title = chooser->windowTitle();
        filters = chooser->nameFilters();
        suffix = chooser->defaultSuffix();
        directory = chooser->directory().absolutePath();
        saving = chooser->acceptMode() == QFileDialog::AcceptSave;
        asksBeforeOverwriting = !chooser->testOption(QFileDialog::DontConfirmOverwrite);
        chooser->reject();
    });
    poll.start(10);
    EXPECT_TRUE(ChooseCaptureFile(nullptr, QStringLiteral("Capture packets to")).isEmpty());
    EXPECT_EQ(title.toStdString(), "Capture packets to");
    EXPECT_EQ(filters.join(QLatin1Char('|')).toStdString(), "Ethereal Format (*.cap)");
    EXPECT_EQ(suffix, QStringLiteral("cap"));
    EXPECT_EQ(directory, QDir(folders.Path(QString())).absolutePath());
    EXPECT_TRUE(saving);
    EXPECT_TRUE(asksBeforeOverwriting);
    EXPECT_EQ(DefaultCaptureFilePath(), folders.Path(QStringLiteral("Packets.cap")));
}

// The real message boxes carry the application's name with its leading blank.
TEST(MessageBoxes, TitledWithTheApplicationsName) {
    SetPromptHandlers({});
    struct Shown {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    std::vector<Shown> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        shown.push_back({box->windowTitle(), box->text(), box->standardButtons(), box->icon()});
        QAbstractButton* answer = box->button(QMessageBox::Yes);
        (answer != nullptr ? answer : box->button(QMessageBox::Ok))->click();
    });
    poll.start(10);
    ShowMessage(nullptr, QStringLiteral("Unable to set mode"));
    EXPECT_TRUE(AskYesNo(nullptr, QStringLiteral("Do you want to save the captured Packets?")));
    poll.stop();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title.toStdString(), " Quillet");
    EXPECT_EQ(shown[0].text.toStdString(), "Unable to set mode");
    EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(shown[1].title.toStdString(), " Quillet");
    EXPECT_EQ(shown[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(shown[1].icon, QMessageBox::Question);
}

TEST_F(ViewTest, BothChoosersGiveATypedNameTheCaptureExtension) {
    StartView();
    Run(kCmdStopCapture);
    savePath_ = folders_->Path(QStringLiteral("typed"));
    Run(kCmdCaptureTo);
    ASSERT_TRUE(view_->Capturing());
    Feed(1);
    WaitForPackets(1);
    Run(kCmdStopCapture);
    EXPECT_TRUE(QFile::exists(savePath_ + QStringLiteral(".cap")));

    savePath_ = folders_->Path(QStringLiteral("saved"));
    Run(kCmdSavePacketsTo);
    EXPECT_EQ(messages_.back(), QStringLiteral("1 packets saved to %1.cap.").arg(savePath_));
    EXPECT_TRUE(QFile::exists(savePath_ + QStringLiteral(".cap")));
    EXPECT_FALSE(QFile::exists(savePath_));
}

TEST_F(ViewTest, PowerUpNoticeRestartsOnTheSameFileAndList) {
    StartView();
    Run(kCmdStopCapture);
    savePath_ = folders_->Path(QStringLiteral("resume.cap"));
    Run(kCmdCaptureTo);
    ASSERT_TRUE(view_->Capturing());
    ASSERT_EQ(library_->powerUpWindow.load(), view_->MessageWindowHandle());
    Feed(2);
    WaitForPackets(2);
    const int opens = library_->opens.load();

    // The driver's notice, from another thread, through the window message registry.
    std::thread driver(
        [handle = view_->MessageWindowHandle()] { PostMessage(handle, kWmUser + 1, 0, 0); });
    driver.join();
    ASSERT_TRUE(WaitUntil([&] { return library_->opens.load() == opens + 1; }));
    EXPECT_TRUE(view_->Capturing());
    EXPECT_FALSE(view_->Session().Restarting());

    // ClearViewOnStart is on, but the restart keeps the list, the numbering and the file.
    ASSERT_EQ(Option(settings::kClearViewOnStart), 1);
    Feed(2, 1500);
    WaitForPackets(4);
    EXPECT_EQ(PacketNumbers(), Numbers(0, 3));
    Run(kCmdStopCapture);
    EXPECT_EQ(RecordSizes(ReadFile(savePath_)).size(), 4u);
}

TEST_F(ViewTest, PowerUpNoticeWhileIdleOpensAndClosesTheAdapter) {
    StartView();
    Run(kCmdStopCapture);
    const int opens = library_->opens.load();
    view_->OnPowerUp();
    EXPECT_EQ(library_->opens.load(), opens + 1);
    EXPECT_EQ(library_->openAdapters.load(), 0);
    EXPECT_FALSE(view_->Capturing());
    EXPECT_FALSE(view_->Session().Capturing());
}

TEST_F(ViewTest, FontButtonCyclesBothListsBackToTen) {
    StartView();
    EXPECT_EQ(view_->ListFont().pixelSize(), 10);
    EXPECT_EQ(view_->DetailsFont().pixelSize(), 9);
    EXPECT_TRUE(view_->ListFont().bold());
    const int widths[] = {45, 300, 240};
    for (int press = 1; press <= 4; ++press) {
        Run(kCmdFontSize);
        const int expected = press == 4 ? 10 : 10 + press;
        EXPECT_EQ(view_->ListFont().pixelSize(), expected) << press;
        EXPECT_EQ(view_->DetailsFont().pixelSize(), expected) << press;
        EXPECT_EQ(view_->PacketList()->font().pixelSize(), expected) << press;
    }
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(view_->PacketList()->columnWidth(column), widths[column]);
    }
}

TEST_F(ViewTest, ExitWithARunningCaptureAsksToSaveAndStopsBeforeTheWindowsGo) {
    StartView();
    Feed(2);
    WaitForPackets(2);
    answerYes_ = false;
    Run(kCmdExit);
    EXPECT_EQ(questions_, QStringList{QStringLiteral("Do you want to save the captured Packets?")});
    EXPECT_FALSE(frame_->isVisible());
    // Closing the frame does not ask again.
    frame_.reset();
    EXPECT_EQ(library_->openAdapters.load(), 0);
}

TEST_F(ViewTest, TheWindowsCloseButtonOffersToSaveOnce) {
    StartView();
    Feed(1);
    WaitForPackets(1);
    frame_->close();
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_FALSE(frame_->isVisible());
    frame_.reset();
    EXPECT_EQ(questions_.size(), 1);
}

TEST_F(ViewTest, ExitWithAnEmptyStoreAsksNothing) {
    StartView();
    Run(kCmdExit);
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_FALSE(frame_->isVisible());
}

} // namespace
} // namespace quillet::ui::testing
