#include "app/capture/capture_messages.h"
#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/command_ids.h"
#include "app/ui/qt_text.h"
#include "app/ui/recent_files.h"
#include "view_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>

namespace quillet::ui::testing {
namespace {

const QString kSample = QStringLiteral(QUILLET_SOURCE_DIR "/data/sample.cap");

class RecentFilesTest : public ViewTest {
protected:
    // A copy of the sample capture file in the test's folder.
    QString Copy(const QString& name) {
        const QString path = folders_->Path(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kSample, path));
        return path;
    }

    void Open(const QString& path) {
        openPath_ = path;
        Run(kCmdOpenCaptureFile);
    }

    // Recent Files... as the Tools menu runs it: the entries of the menu it shows
    // (none when it shows no menu).
    QMenu* ShowRecent() {
        Run(kCmdRecentFiles);
        return view_->findChild<QMenu*>(QStringLiteral("RecentFilesMenu"));
    }

    QStringList Entries() {
        QStringList texts;
        if (QMenu* menu = ShowRecent()) {
            for (QAction* action : menu->actions()) {
                texts << action->text();
            }
            menu->hide();
        }
        return texts;
    }

    void Choose(const QString& path) {
        QMenu* menu = ShowRecent();
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == path) {
                chosen = action;
            }
        }
        ASSERT_NE(chosen, nullptr) << path.toStdString();
        chosen->trigger();
        menu->hide();
        QCoreApplication::processEvents();
        ASSERT_TRUE(WaitUntil([this] { return !view_->RefillRunning(); }));
        view_->SyncLists();
    }

    QString StateFile() {
        view_->UpdateStateLine();
        return view_->StateLine()->text().section(QStringLiteral(" | "), 0, 0);
    }
};

// Files opened and saved go first, newest first; one opened again moves up instead of
// showing twice; the eleventh pushes the oldest out.
TEST_F(RecentFilesTest, TheNewestTenFilesAreListedOnceEach) {
    StartView(false);
    QStringList opened;
    for (int i = 0; i < 12; ++i) {
        opened.prepend(Copy(QStringLiteral("f%1.cap").arg(i)));
        Open(opened.front());
    }
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_EQ(Entries(), opened.mid(0, 10));

    Open(opened[4]);
    QStringList expected = opened.mid(0, 10);
    expected.move(4, 0);
    EXPECT_EQ(Entries(), expected);

    savePath_ = folders_->Path(QStringLiteral("saved.cap"));
    Run(kCmdSavePacketsTo);
    expected.prepend(savePath_);
    expected.removeLast();
    EXPECT_EQ(Entries(), expected);
}

// Choosing an entry opens that file as Open Capture File does, the save question
// first when captured packets are held that no file holds.
TEST_F(RecentFilesTest, ChoosingAnEntryOpensItAfterTheSaveQuestion) {
    const QString first = Copy(QStringLiteral("first.cap"));
    const QString second = Copy(QStringLiteral("second.cap"));
    StartView(false);
    Open(first);
    Open(second);
    Choose(first);
    EXPECT_EQ(StateFile(), QStringLiteral("first.cap"));
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_EQ(Entries(), (QStringList{first, second}));

    frame_.reset();
    StartView(true);
    Feed(3);
    WaitForPackets(3);
    Run(kCmdStopCapture);
    ASSERT_FALSE(view_->Capturing());
    answerYes_ = false;
    Choose(second);
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_[0], ToQString(std::u16string(capture_text::kSaveQuestion)));
    EXPECT_EQ(StateFile(), QStringLiteral("second.cap"));
    EXPECT_EQ(view_->Session().Store().PacketCount(), 323u);
}

// A file gone since it was listed is named, dropped from the list, and nothing else
// changes: the packets shown stay.
TEST_F(RecentFilesTest, AVanishedFileIsDroppedWithANote) {
    const QString gone = Copy(QStringLiteral("gone.cap"));
    const QString kept = Copy(QStringLiteral("kept.cap"));
    StartView(false);
    Open(gone);
    Open(kept);
    ASSERT_TRUE(QFile::remove(gone));
    Choose(gone);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("The capture file %1 no longer exists; it is dropped "
                                           "from the recent files.")
                                .arg(gone));
    EXPECT_EQ(Entries(), QStringList{kept});
    EXPECT_EQ(StateFile(), QStringLiteral("kept.cap"));
}

// The list lives in a section of its own in the settings file, so it is there after a
// restart, and the system's sections keep exactly their keys.
TEST_F(RecentFilesTest, TheListSurvivesARestartBesideTheSystemsSections) {
    std::map<std::string, std::vector<std::string>> systemKeys;
    for (const auto section : {settings::kBasic, settings::kOptions, settings::kFilter}) {
        systemKeys[std::string(section)] = settings_->KeyNames(section);
    }
    const QString a = Copy(QStringLiteral("a.cap"));
    const QString b = Copy(QStringLiteral("b.cap"));
    StartView(false);
    EXPECT_EQ(ShowRecent(), nullptr);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("No capture file has been opened or saved yet."));
    Open(a);
    Open(b);

    frame_.reset();
    settings_ =
        std::make_unique<SettingsStore>("recent_restart_" + std::to_string(getpid()), false);
    ASSERT_TRUE(settings_->Load(settingsPath_, true).Ok());
    ASSERT_TRUE(settings_->EnableAutoSave(settingsPath_).Ok());
    StartView(false);
    EXPECT_EQ(Entries(), (QStringList{b, a}));
    for (const auto& [section, keys] : systemKeys) {
        EXPECT_EQ(settings_->KeyNames(section), keys) << section;
    }
    const auto sections = settings_->SectionNames();
    EXPECT_NE(std::find(sections.begin(), sections.end(), std::string(kRecentSection)),
              sections.end());
}

} // namespace
} // namespace quillet::ui::testing
