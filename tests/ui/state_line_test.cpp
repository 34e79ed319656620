// The state line on a narrow screen or at a large font: shorter and shorter, in a fixed
// order, rather than gone; and the words that say what applies.

#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/state_line.h"
#include "view_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>

namespace quillet::ui::testing {
namespace {

TEST(StateLine, ShortensStepByStepInsteadOfVanishing) {
    const QFontMetrics metrics(QApplication::font());
    StateFacts facts{QStringLiteral("capture-of-the-office-network.pcapng"),
                     true,
                     true,
                     1234,
                     5,
                     std::nullopt,
                     {}};
    const QString full = StateText(facts);
    const QString compact = StateText(facts, true);
    const QString withoutFilter =
        QStringLiteral("capture-of-the-office-network.pcapng | on | 1234 | 5 dropped");
    const QString withoutCounts = QStringLiteral("capture-of-the-office-network.pcapng | on");
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    struct Case {
        int room;
        QString expected;
    } const cases[] = {
        {width(full), full},
        {width(full) - 1, compact},
        {width(compact) - 1, withoutFilter},
        {width(withoutFilter) - 1, withoutCounts},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FittingStateText(facts, metrics, c.room).toStdString(), c.expected.toStdString())
            << c.room;
    }
    // Last, the name is cut short; what it captures stays.
    const int narrow = width(withoutCounts) / 2;
    const QString cut = FittingStateText(facts, metrics, narrow);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026 | on"))) << cut.toStdString();
    EXPECT_LE(width(cut), narrow);
}

TEST(StateLine, AStreamThatEndedSaysSo) {
    StateFacts facts{QStringLiteral("STREAM1"), true, false, 7, std::nullopt, std::nullopt, {}};
    facts.ended = true;
    EXPECT_EQ(StateText(facts).toStdString(), "STREAM1 | ended | filter off | 7 kept");
    EXPECT_EQ(StateText(facts, true).toStdString(), "STREAM1 | ended | 7");
    // Stopped is stopped, whatever the stream did.
    facts.capturing = false;
    EXPECT_EQ(StateText(facts).toStdString(), "STREAM1 | stopped | filter off | 7 kept");
}

// What the state line says of a capture (its filter, the drops it counted) belongs
// to that capture: an opened file's packets were never filtered or dropped, and its
// line says nothing of them; the next capture says it again.
TEST_F(ViewTest, AnOpenedFileShowsNeitherTheFilterNorTheDropsOfACapture) {
    struct Case {
        const char* shown; // what the capture's line holds
        bool filterOn;
        std::uint32_t dropped;
    } const cases[] = {
        {"| filter on |", true, 0},
        {"| 3 dropped", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SetOption(settings::kFilterEnabled, c.filterOn ? 1 : 0);
        library_->statsOk = c.dropped != 0;
        library_->stats.driverDropped = c.dropped;
        StartView();
        view_->UpdateStateLine();
        EXPECT_TRUE(view_->StateLine()->text().contains(QString::fromLatin1(c.shown)));
        Run(kCmdStopCapture);
        openPath_ = QStringLiteral(QUILLET_SOURCE_DIR "/data/sample.cap");
        Run(kCmdOpenCaptureFile);
        view_->UpdateStateLine();
        EXPECT_EQ(view_->StateLine()->text().toStdString(),
                  "sample.cap | stopped | filter off | 323 kept");
        Run(kCmdStartCapture);
        view_->UpdateStateLine();
        EXPECT_TRUE(view_->StateLine()->text().contains(QString::fromLatin1(c.shown)));
        Run(kCmdStopCapture);
    }
}

TEST_F(ViewTest, TheStateLineStaysAtTheLargestFontOnAHandheldsScreen) {
    StartView();
    Feed(3);
    WaitForPackets(3);
    frame_->resize(240, 320);
    QApplication::processEvents();
    QFont large = view_->StateLine()->font();
    large.setPixelSize(24);
    view_->StateLine()->setFont(large);
    view_->UpdateStateLine();
    QLabel* line = view_->StateLine();
    ASSERT_TRUE(line->isVisible()) << line->text().toStdString();
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("| on")) ||
                line->text().contains(QStringLiteral("| on |")))
        << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
}

// The store's limit lets the oldest packet go while the pane is shown: its row stays and
// its pane is empty, as ever, and the state line says why.
TEST_F(ViewTest, PickingAPacketNoLongerKeptSaysSo) {
    SetOption(settings::kMaxPacketsInMem, 5);
    StartView();
    Feed(5);
    WaitForPackets(5);
    Run(kCmdViewPacketDetails);
    Feed(1, 5000);
    WaitForPackets(6);
    ASSERT_FALSE(view_->Session().Store().FindPacket(0));
    view_->PacketList()->selectRow(0);
    view_->SyncLists();
    ASSERT_EQ(view_->PacketModel()->Text(0, 0), QStringLiteral("0"));
    EXPECT_EQ(view_->DetailsModel()->rowCount(), 0);
    EXPECT_TRUE(view_->StateLine()->text().endsWith(QStringLiteral("| packet 0 no longer kept")))
        << view_->StateLine()->text().toStdString();
    // A kept one shows its details and no note.
    view_->PacketList()->selectRow(3);
    view_->SyncLists();
    EXPECT_GT(view_->DetailsModel()->rowCount(), 0);
}

} // namespace
} // namespace quillet::ui::testing
