// A second start of the real program while a window runs: what it names (a file, -r,
// -i) goes to the running window, which takes it, comes to the front and opens it; the
// second start ends with 0 only once the window took it.

#include "app/capture/capture_session.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/ui/main_frame.h"
#include "app/ui/quillet_app.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"
#include "desktop_fixture.h"
#include "run_program.h"
#include "tests/support/fake_capture_library.h"
#include "udp_frame.h"

#include <QLabel>
#include <atomic>
#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

// The real program, run while this process keeps its event loop (and the window) going.
ProgramRun RunQuillet(const QStringList& arguments) {
    return RunProgram(QStringLiteral(QUILLET_PROGRAM), arguments);
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders_ = std::make_unique<IsolatedFolders>();
        static std::atomic<int> serial{0};
        settings_ = std::make_unique<SettingsStore>(
            "ui_hand_over_" + std::to_string(getpid()) + "_" + std::to_string(++serial), false);
        PromptHandlers handlers;
        handlers.question = [this](const QString& text) {
            questions_ << text;
            return false;
        };
        handlers.message = [this](const QString& text) { messages_ << text; };
        SetPromptHandlers(std::move(handlers));
    }
    void TearDown() override { SetPromptHandlers({}); }

    DriverServices Services() {
        DriverServices services;
        services.library = library_;
        services.activate = [this](bool& loaded) { return loaded = library_->PacketLoadDriver(); };
        services.release = [](bool& loaded) { loaded = false; };
        return services;
    }

    // Another window in front, so that coming to the front shows.
    void PutAnotherWindowInFront() {
        other_ = std::make_unique<QWidget>();
        other_->resize(200, 200);
        other_->show();
        other_->raise();
        other_->activateWindow();
        ASSERT_TRUE(WaitUntil([this] { return other_->isActiveWindow(); }));
    }

    QString StateLine(CQuilletApp& app) { return app.View()->StateLine()->text(); }

    std::unique_ptr<IsolatedFolders> folders_;
    std::unique_ptr<SettingsStore> settings_;
    SettingsCipher cipher_;
    std::shared_ptr<FakeCaptureLibrary> library_ = std::make_shared<FakeCaptureLibrary>();
    QStringList questions_;
    QStringList messages_;
    std::unique_ptr<QWidget> other_;
};

TEST_F(HandOverTest, AFileOrAReplayFileGoesToTheRunningWindowWhichComesToTheFront) {
    for (const QStringList& arguments :
         {QStringList{SampleCapture()}, QStringList{QStringLiteral("-r"), SampleCapture()}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        CQuilletApp app(*settings_, cipher_, Services());
        StartOptions options;
        options.adapter = FakeCaptureLibrary::kAdapterName;
        ASSERT_EQ(app.InitInstance(options), StartResult::Running);
        ASSERT_TRUE(app.View()->Capturing());
        PutAnotherWindowInFront();

        const ProgramRun second = RunQuillet(arguments);
        EXPECT_EQ(second.code, 0) << second.errors.toStdString();
        EXPECT_TRUE(WaitUntil([&] { return StateLine(app).startsWith("sample.cap"); }))
            << StateLine(app).toStdString();
        EXPECT_FALSE(app.View()->Capturing());
        EXPECT_EQ(app.View()->Session().Store().PacketCount(), 323u);
        EXPECT_TRUE(WaitUntil([&] { return app.MainFrame()->isActiveWindow(); }));
        // No packets were captured: nothing to offer for saving before the file came.
        EXPECT_TRUE(questions_.isEmpty());
        app.ExitInstance(0);
        questions_.clear();
    }
}

TEST_F(HandOverTest, AHandedFileAsksTheSaveQuestionFirstOverUnsavedPackets) {
    CQuilletApp app(*settings_, cipher_, Services());
    StartOptions options;
    options.adapter = FakeCaptureLibrary::kAdapterName;
    ASSERT_EQ(app.InitInstance(options), StartResult::Running);
    library_->QueueRecord(UdpFrame(1000, 8));
    ASSERT_TRUE(WaitUntil([&] { return app.View()->Session().PacketNumber() >= 1; }));

    EXPECT_EQ(RunQuillet({SampleCapture()}).code, 0);
    ASSERT_TRUE(WaitUntil([&] { return StateLine(app).startsWith("sample.cap"); }));
    EXPECT_EQ(questions_, QStringList{QStringLiteral("Do you want to save the captured Packets?")});
    questions_.clear();
    app.ExitInstance(0);
}

TEST_F(HandOverTest, AnAdapterGoesToTheRunningWindowWhichCapturesFromIt) {
    CQuilletApp app(*settings_, cipher_, Services());
    StartOptions options;
    options.openFile = SampleCapture().toStdString();
    ASSERT_EQ(app.InitInstance(options), StartResult::Running);
    ASSERT_FALSE(app.View()->Capturing());

    EXPECT_EQ(RunQuillet({QStringLiteral("-i"),
                          QString::fromStdU16String(FakeCaptureLibrary::kAdapterName)})
                  .code,
              0);
    EXPECT_TRUE(WaitUntil([&] { return app.View()->Capturing(); }));
    EXPECT_TRUE(app.View()->AdapterChosen());
    EXPECT_TRUE(WaitUntil([&] { return StateLine(app).startsWith("TEST1"); }))
        << StateLine(app).toStdString();
    app.ExitInstance(0);
}

TEST_F(HandOverTest, AStreamCannotBeHandedOverAndTheSecondStartSaysSo) {
    CQuilletApp app(*settings_, cipher_, Services());
    StartOptions options;
    options.adapter = FakeCaptureLibrary::kAdapterName;
    ASSERT_EQ(app.InitInstance(options), StartResult::Running);
    const ProgramRun second = RunQuillet({QStringLiteral("-i"), QStringLiteral("-")});
    EXPECT_EQ(second.code, 1);
    EXPECT_TRUE(second.errors.contains(QStringLiteral("cannot take this start's capture stream")))
        << second.errors.toStdString();
    app.ExitInstance(0);
}

} // namespace
} // namespace quillet::ui::testing
