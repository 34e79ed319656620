#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/dialog_launcher.h"
#include "view_fixture.h"

#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

// Dialogs that answer as the test says and remember how they were opened.
class ScriptedDialogs final : public DialogLauncher {
public:
    AdapterChoice adapter;
    int adapterRuns = 0;
    BufferSizeTexts bufferAnswer;
    bool bufferOk = false;
    BufferSizeTexts bufferSeen;
    PacketCounts statisticsSeen;
    bool statisticsOpenDuringRun = false;
    CaptureSession* session = nullptr;
    int filterRuns = 0;

    AdapterChoice RunAdapterDialog(QWidget*, const DialogEnvironment& environment) override {
        ++adapterRuns;
        EXPECT_NE(environment.settings, nullptr);
        EXPECT_NE(environment.library, nullptr);
        return adapter;
    }
    bool RunBufferSizeDialog(QWidget*, const DialogEnvironment&, BufferSizeTexts& texts) override {
        bufferSeen = texts;
        if (bufferOk) {
            texts = bufferAnswer;
        }
        return bufferOk;
    }
    void RunStatisticsDialog(QWidget*, const PacketCounts& counts, StatisticsFeed&) override {
        statisticsSeen = counts;
        statisticsOpenDuringRun = session != nullptr && session->Flags().statisticsOpen.load();
    }
    bool RunFilterDialog(QWidget*, CaptureSession&, const DialogEnvironment&) override {
        ++filterRuns;
        return true;
    }
};

class DialogSeamTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        auto dialogs = std::make_unique<ScriptedDialogs>();
        dialogs_ = dialogs.get();
        SetDialogLauncher(std::move(dialogs));
    }
    void TearDown() override {
        ViewTest::TearDown();
        SetDialogLauncher(nullptr);
    }
    ScriptedDialogs* dialogs_ = nullptr;
};

// An adapter that is not there, given with -i or remembered from the last start, is
// named in a message and the adapter dialog opens; one that is there starts at once,
// and a list that cannot be read leaves the start as it was.
TEST_F(DialogSeamTest, AnAdapterThatIsNotThereIsNamedAndTheAdapterDialogOpens) {
    struct Case {
        const char* label;
        std::optional<std::u16string> commandLine;
        std::u16string remembered; // "DefaultAdapter" on with this name when not empty
        bool namesReadable;
        const char* message; // empty: none
        bool dialog;
        const char16_t* capturesOn;
    } const cases[] = {
        {"-i NOPE", u"NOPE", u"", true,
         "The adapter \"NOPE\" named on the command line is not there. Choose an adapter to "
         "capture from.",
         true, u"TEST1"},
        {"remembered GONE1", std::nullopt, u"GONE1", true,
         "The adapter \"GONE1\" (Gone adapter) opened at the last start is not there any more. "
         "Choose an adapter to capture from.",
         true, u"TEST1"},
        {"-i TEST1", u"TEST1", u"", true, "", false, u"TEST1"},
        {"remembered TEST1", std::nullopt, u"TEST1", true, "", false, u"TEST1"},
        {"-i NOPE, list unreadable", u"NOPE", u"", false, "", false, u"NOPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        frame_.reset();
        messages_.clear();
        dialogs_->adapterRuns = 0;
        dialogs_->adapter = {true, true, u"TEST1", u"Test adapter"};
        library_->namesOk = c.namesReadable;
        SetOption(settings::kDefaultAdapter, c.remembered.empty() ? 0 : 1);
        if (!c.remembered.empty()) {
            ASSERT_TRUE(
                settings_->SetText16(settings::kOptions, settings::kAdapterName, c.remembered)
                    .Ok());
            ASSERT_TRUE(
                settings_
                    ->SetText16(settings::kOptions, settings::kAdapterDescription, u"Gone adapter")
                    .Ok());
        }
        StartView(c.commandLine.has_value(), c.commandLine.value_or(u""));
        EXPECT_EQ(messages_.join(QLatin1Char('\n')).toStdString(), c.message);
        EXPECT_EQ(dialogs_->adapterRuns, c.dialog ? 1 : 0);
        EXPECT_TRUE(view_->AdapterChosen());
        EXPECT_TRUE(view_->Capturing());
        EXPECT_EQ(view_->Session().AdapterName(), c.capturesOn);
        Run(kCmdStopCapture);
    }
}

TEST_F(DialogSeamTest, AConfirmedAdapterDialogAtTheFirstUpdateStartsCapturing) {
    dialogs_->adapter = {true, true, u"TEST1", u"Test adapter"};
    StartView(false);
    EXPECT_EQ(dialogs_->adapterRuns, 1);
    EXPECT_TRUE(view_->AdapterChosen());
    EXPECT_TRUE(view_->Capturing());
    EXPECT_EQ(view_->Session().AdapterName(), u"TEST1");
}

TEST_F(DialogSeamTest, ACancelledAdapterDialogLeavesNoAdapterAndTheListsStillFollowTheSize) {
    StartView(false);
    EXPECT_FALSE(view_->AdapterChosen());
    EXPECT_FALSE(view_->Capturing());
    EXPECT_EQ(library_->opens.load(), 0);
    frame_->resize(300, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(view_->PacketList()->width(), view_->width() + 2);
    // The state line, where it fits, keeps the bottom row below the list.
    ASSERT_TRUE(view_->StateLine()->isVisible());
    EXPECT_EQ(view_->PacketList()->height() + view_->StateLine()->height(), view_->height());
    EXPECT_EQ(view_->StateLine()->geometry().bottom(), view_->height() - 1);

    // Select Adapter ...: OK without a choice leaves no adapter; with one, no capture starts.
    dialogs_->adapter = {true, false, {}, {}};
    Run(kCmdSelectAdapter);
    EXPECT_FALSE(view_->AdapterChosen());
    dialogs_->adapter = {true, true, u"TEST1", u"Test adapter"};
    Run(kCmdSelectAdapter);
    EXPECT_TRUE(view_->AdapterChosen());
    EXPECT_FALSE(view_->Capturing());
    dialogs_->adapter = {false, false, {}, {}};
    Run(kCmdSelectAdapter);
    EXPECT_TRUE(view_->AdapterChosen());
}

TEST_F(DialogSeamTest, BufferSizeTextsGoBothWays) {
    StartView();
    Run(kCmdStopCapture);
    dialogs_->bufferOk = false;
    Run(kCmdSetBufferSize);
    EXPECT_EQ(dialogs_->bufferSeen.maxPackets, QStringLiteral("1000"));
    EXPECT_EQ(dialogs_->bufferSeen.snapshotLength, QStringLiteral("1536"));
    EXPECT_EQ(dialogs_->bufferSeen.maxFileKb, QStringLiteral("500"));
    EXPECT_EQ(view_->Session().MaxPacketsInMemory(), 1000u);

    dialogs_->bufferOk = true;
    dialogs_->bufferAnswer = {QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("2")};
    Run(kCmdSetBufferSize);
    EXPECT_EQ(view_->Session().MaxPacketsInMemory(), 50u);
    EXPECT_EQ(view_->Session().SnapshotLength(), 100u);
    EXPECT_EQ(view_->Session().Flags().maxCaptureFileSize.load(), 2048u);
}

TEST_F(DialogSeamTest, StatisticsRunWithTheCountersAndTheOpenFlag) {
    StartView();
    dialogs_->session = &view_->Session();
    Feed(3);
    WaitForPackets(3);
    Run(kCmdViewStatistics);
    EXPECT_TRUE(dialogs_->statisticsOpenDuringRun);
    EXPECT_FALSE(view_->Session().Flags().statisticsOpen.load());
    EXPECT_EQ(dialogs_->statisticsSeen[TrafficCounter::AllPackets], 3u);
    EXPECT_EQ(dialogs_->statisticsSeen[TrafficCounter::UDP], 3u);
}

TEST_F(DialogSeamTest, SetFilterRunsOnlyWhileIdle) {
    StartView();
    Run(kCmdSetFilter);
    EXPECT_EQ(dialogs_->filterRuns, 0);
    Run(kCmdStopCapture);
    Run(kCmdSetFilter);
    EXPECT_EQ(dialogs_->filterRuns, 1);
}

TEST_F(ViewTest, AFailedStartAfterCaptureToReleasesTheFileForSaving) {
    StartView();
    Feed(2);
    WaitForPackets(2);
    Run(kCmdStopCapture);
    library_->openOk = false;
    savePath_ = folders_->Path(QStringLiteral("never.cap"));
    Run(kCmdCaptureTo);
    EXPECT_FALSE(view_->Capturing());
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_FALSE(view_->Session().CaptureFileReserved());
    EXPECT_FALSE(view_->Session().Flags().captureToFile.load());

    // Saving the two stored packets is possible again.
    savePath_ = folders_->Path(QStringLiteral("saved.cap"));
    Run(kCmdSavePacketsTo);
    EXPECT_EQ(messages_.back(), QStringLiteral("2 packets saved to %1.").arg(savePath_));
}

TEST_F(ViewTest, TheNotificationIconsCallbackBringsTheFrameBack) {
    StartView();
    frame_->hide();
    PostMessage(view_->MessageWindowHandle(), 13572, 13572, 0);
    EXPECT_TRUE(WaitUntil([&] { return frame_->isVisible(); }));
}

} // namespace
} // namespace quillet::ui::testing
