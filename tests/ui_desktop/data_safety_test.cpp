// The paths that used to lose captured packets without a word, through the real
// dialogs: a save that fails, Exit after it, Open Capture File over unsaved packets.

#include "app/capture/capture_session.h"
#include "app/ui/command_ids.h"
#include "desktop_fixture.h"

#include <QFile>
#include <QLabel>
#include <unistd.h>

namespace quillet::ui::testing {
namespace {

const QString kQuestion = QStringLiteral(" Quillet: Do you want to save the captured Packets?");

TEST_F(DesktopViewTest, AFailedSaveSaysWhyAndKeepsThePackets) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes anywhere; on_desktop.sh runs this as an ordinary user";
    }
    StartView();
    Feed(3);
    WaitForPackets(3);
    Run(kCmdStopCapture);
    const QString path = LockedFolder() + QStringLiteral("/saved.cap");

    ModalScript script;
    script.ChooseFile(path).Press(QStringLiteral("OK"));
    RunScripted(kCmdSavePacketsTo, script);
    ASSERT_EQ(script.Seen().size(), 2) << script.Seen().join('\n').toStdString();
    EXPECT_EQ(script.Seen()[1],
              QStringLiteral(" Quillet: Unable to save %1: Permission denied").arg(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(view_->Session().Store().PacketCount(), 3u);
}

TEST_F(DesktopViewTest, ExitAsksAgainAfterAFailedSaveInsteadOfEnding) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes anywhere; on_desktop.sh runs this as an ordinary user";
    }
    StartView();
    Feed(2);
    WaitForPackets(2);
    const QString locked = LockedFolder() + QStringLiteral("/saved.cap");
    const QString writable = folders_->Path(QStringLiteral("kept.cap"));

    // Yes, a folder that refuses the file, the reason; the question again: Yes, a
    // folder that takes it; then the program ends.
    ModalScript script;
    script.Press(QStringLiteral("Yes"))
        .ChooseFile(locked)
        .Press(QStringLiteral("OK"))
        .Press(QStringLiteral("Yes"))
        .ChooseFile(writable)
        .Press(QStringLiteral("OK"));
    RunScripted(kCmdExit, script);
    const QStringList seen = script.Seen();
    ASSERT_EQ(seen.size(), 6) << seen.join('\n').toStdString();
    EXPECT_EQ(seen[0], kQuestion);
    EXPECT_TRUE(seen[2].contains(QStringLiteral("Unable to save"))) << seen[2].toStdString();
    EXPECT_EQ(seen[3], kQuestion);
    EXPECT_EQ(seen[5], QStringLiteral(" Quillet: 2 packets saved to %1.").arg(writable));
    EXPECT_TRUE(QFile::exists(writable));
    EXPECT_FALSE(frame_->isVisible());
}

TEST_F(DesktopViewTest, OpenCaptureFileAsksTheSaveQuestionOnlyOverUnsavedPackets) {
    StartView();
    Feed(2);
    WaitForPackets(2);
    Run(kCmdStopCapture);

    // Captured packets that no file holds: the question comes before the chooser.
    ModalScript first;
    first.Press(QStringLiteral("No")).ChooseFile(SampleCapture());
    RunScripted(kCmdOpenCaptureFile, first);
    ASSERT_EQ(first.Seen().size(), 2);
    EXPECT_EQ(first.Seen()[0], kQuestion);
    EXPECT_TRUE(view_->StateLine()->text().startsWith(QStringLiteral("sample.cap")));

    // The file's packets are in the file: straight to the chooser.
    ModalScript second;
    second.ChooseFile(SampleCapture());
    RunScripted(kCmdOpenCaptureFile, second);
    ASSERT_EQ(second.Seen().size(), 1);
    EXPECT_TRUE(second.Seen()[0].contains(QStringLiteral("QFileDialog")));
}

TEST_F(DesktopViewTest, ASaveThatIsCancelledAtTheQuestionKeepsThePacketsAndTheFile) {
    StartView();
    Feed(2);
    WaitForPackets(2);
    Run(kCmdStopCapture);
    // Yes, then the chooser is cancelled: the open does not go on, the packets stay.
    ModalScript script;
    script.Press(QStringLiteral("Yes")).Then([](QWidget* chooser) { chooser->close(); });
    RunScripted(kCmdOpenCaptureFile, script);
    EXPECT_EQ(script.Seen().size(), 2);
    EXPECT_EQ(view_->Session().Store().PacketCount(), 2u);
    EXPECT_FALSE(view_->StateLine()->text().startsWith(QStringLiteral("sample.cap")));
}

} // namespace
} // namespace quillet::ui::testing
