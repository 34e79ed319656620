// The real file choosers: never blocked by what a typed name points at, and laid
// out for the screen they open on.

#include "app/ui/file_chooser.h"
#include "app/ui/user_prompts.h"
#include "view_fixture.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quillet::ui::testing {
namespace {

// Answers the chooser that `open` shows: types `typed` into its name field,
// lets it work on that for a while, then cancels it.
struct ChooserScript {
    QString typed;
    QSize size;
    void Attach(QTimer& poll) {
        QObject::connect(&poll, &QTimer::timeout, [this, &poll] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (chooser == nullptr)
                return;
            poll.stop();
            size = chooser->size();
            if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->clear();
                QTest::keyClicks(name, typed);
            }
            // Long enough for the completer and the file-info gatherer to look at
            // every entry of the typed folder and draw their icons.
            QElapsedTimer working;
            working.start();
            while (working.elapsed() < 300)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            chooser->reject();
        });
        poll.start(10);
    }
};

// A name typed under /proc (where reading /proc/kmsg waits for kernel messages
// for good) leaves both choosers answering: each is back once the script cancels
// it. A blocked chooser never comes back; the limit, far above the script's 300 ms,
// only turns that into a failure on however busy a machine.
TEST(FileChoosers, ANameUnderProcNeverBlocksTheChooser) {
    IsolatedFolders folders;
    SetPromptHandlers({});
    using Chooser = QString (*)(QWidget*, const QString&);
    const Chooser choosers[] = {&ChooseCaptureFile, &ChooseCaptureFileToOpen};
    for (const QString& typed : {QStringLiteral("/proc/km"), QStringLiteral("/proc/kmsg"),
                                 QStringLiteral("/proc/self/")}) {
        for (Chooser choose : choosers) {
            ChooserScript script{typed, {}};
            QTimer poll;
            script.Attach(poll);
            QElapsedTimer clock;
            clock.start();
            EXPECT_TRUE(choose(nullptr, QStringLiteral("Save packets to")).isEmpty());
            EXPECT_LT(clock.elapsed(), 20000) << typed.toStdString();
        }
    }
}

// The icons of the choosers come from a file's kind, never from its contents.
TEST(FileChoosers, IconProviderTellsKindsApartWithoutReading) {
    QFileDialog chooser;
    PrepareChooser(chooser);
    ASSERT_NE(chooser.iconProvider(), nullptr);
    const QAbstractFileIconProvider& icons = *chooser.iconProvider();
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/proc"))), QStringLiteral("Folder"));
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/proc/kmsg"))), QStringLiteral("File"));
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/proc/self"))), QStringLiteral("Folder"));
    EXPECT_FALSE(icons.icon(QFileInfo(QStringLiteral("/proc/kmsg"))).isNull());
}

// On a handheld's 240 x 320 screen every part that stays fits on it, the name
// field and the buttons included; on a desktop screen nothing changes.
TEST(FileChoosers, FitTheScreenTheyOpenOn) {
    IsolatedFolders folders;
    QFileDialog small(nullptr, QStringLiteral("Save packets to"), folders.Path(QString()),
                      QStringLiteral("Ethereal Format (*.cap)"));
    small.setAcceptMode(QFileDialog::AcceptSave);
    const QRect handheld(0, 0, 240, 320);
    FitChooser(small, handheld);
    small.show();
    QApplication::processEvents();
    EXPECT_LE(small.width(), 240);
    EXPECT_LE(small.height(), 320);
    for (const char* name : {"fileNameEdit", "buttonBox"}) {
        auto* part = small.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        EXPECT_TRUE(part->isVisible()) << name;
        const QRect placed(part->mapTo(&small, QPoint(0, 0)), part->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), small.size()).contains(placed)) << name;
    }

    QFileDialog large(nullptr, QStringLiteral("Save packets to"), folders.Path(QString()));
    const QSize natural = large.sizeHint();
    FitChooser(large, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(large.viewMode(), QFileDialog::Detail);
    EXPECT_EQ(large.sizeHint(), natural);
}

} // namespace
} // namespace quillet::ui::testing
