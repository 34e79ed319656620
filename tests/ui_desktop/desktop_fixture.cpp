#include "desktop_fixture.h"

#include "app/ui/user_prompts.h"

#include <QDir>
#include <QFile>

namespace quillet::ui::testing {

void DesktopViewTest::SetUp() {
    ViewTest::SetUp();
    SetPromptHandlers({});
}

QString DesktopViewTest::LockedFolder() {
    const QString path = folders_->Path(QStringLiteral("locked"));
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return path;
}

void DesktopViewTest::RunScripted(int commandId, ModalScript& script) {
    Run(commandId);
    EXPECT_TRUE(script.Done()) << script.Seen().join(QLatin1Char('\n')).toStdString();
}

QString SampleCapture() {
    return QStringLiteral(QUILLET_SOURCE_DIR "/data/sample.cap");
}

} // namespace quillet::ui::testing
