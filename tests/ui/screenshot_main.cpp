// Takes the README's screenshots: Quillet capturing from the sample adapter, both menus
// open, and the details pane, at a desktop size and at a handheld's 240 x 320.
//
//   quillet_ui_screenshots OUTPUT-FOLDER [--dark]
//   quillet_ui_screenshots --screen FILE.png
//
// The first form runs the real program (driver, capture library, replay adapter) in a
// private set of user folders; it works on the offscreen platform as well as under Xvfb.
// The second grabs the whole screen of the display as it is, with whatever windows
// another process shows on it (for checking scripts/run.sh under xvfb-run).

#include "app/capture/capture_session.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/analysis/conversations_window.h"
#include "app/ui/analysis/display_filter_dialog.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/analysis/find_dialog.h"
#include "app/ui/analysis/follow_stream_window.h"
#include "app/ui/command_ids.h"
#include "app/ui/driver_link.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/main_frame.h"
#include "app/ui/owner_draw_menu.h"
#include "app/ui/quillet_app.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"
#include "dark_palette.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

using namespace quillet::ui;

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool Save(const QImage& image, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    const bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QImage WithMenu(CMainFrame& frame, COwnerDrawMenu& menu) {
    QImage image = frame.grab().toImage();
    QPainter painter(&image);
    const QPoint offset = menu.geometry().topLeft() - frame.geometry().topLeft();
    painter.drawPixmap(offset, menu.grab());
    painter.setPen(QColor(90, 90, 90));
    painter.drawRect(QRect(offset, menu.size()).adjusted(0, 0, -1, -1));
    return image;
}

void OpenMenu(COwnerDrawMenu& menu, QToolButton* button, int hoverRow) {
    button->click();
    Pump(50);
    // Point at one item so the selection colours show.
    QMouseEvent move(QEvent::MouseMove, menu.ItemRect(hoverRow).center(),
                     menu.mapToGlobal(menu.ItemRect(hoverRow).center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&menu, &move);
    Pump(50);
}

// The save chooser as it opens over the frame, grabbed and closed again.
bool ShootChooser(CMainFrame& frame, const QString& folder, const QString& suffix) {
    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (chooser == nullptr)
            return;
        poll.stop();
        Pump(300);
        ok = Save(chooser->grab().toImage(), folder, QStringLiteral("chooser%1.png").arg(suffix));
        chooser->reject();
    });
    poll.start(20);
    (void)ChooseCaptureFile(&frame, QStringLiteral("Save packets to"));
    return ok;
}

bool Shoot(CMainFrame& frame, CQuilletView& view, const QSize& size, const QString& folder,
           const QString& suffix) {
    frame.resize(size);
    Pump(1500);
    bool ok = Save(frame.grab().toImage(), folder, QStringLiteral("main-window%1.png").arg(suffix));
    if (view.StateLine()->isVisible()) {
        // The state line with the bottom of the list above it and the command bar below.
        const QRect line(view.StateLine()->mapTo(&frame, QPoint(0, 0)), view.StateLine()->size());
        const QRect around = line.adjusted(0, -24, 0, 28).intersected(frame.rect());
        ok &= Save(frame.grab(around).toImage(), folder,
                   QStringLiteral("state-line%1.png").arg(suffix));
    }

    OpenMenu(*frame.ToolsMenu(), frame.ToolsButton(), 12);
    ok &= Save(WithMenu(frame, *frame.ToolsMenu()), folder,
               QStringLiteral("tools-menu%1.png").arg(suffix));
    frame.ToolsMenu()->close();
    OpenMenu(*frame.OptionsMenu(), frame.OptionsButton(), 4);
    ok &= Save(WithMenu(frame, *frame.OptionsMenu()), folder,
               QStringLiteral("options-menu%1.png").arg(suffix));
    frame.OptionsMenu()->close();

    frame.RunCommand(kCmdViewPacketDetails);
    while (view.RefillRunning())
        Pump(50);
    Pump(300);
    const int rows = view.PacketModel()->rowCount();
    if (rows > 3) {
        view.PacketList()->selectRow(rows - 3);
    }
    Pump(300);
    ok &= Save(frame.grab().toImage(), folder, QStringLiteral("details-pane%1.png").arg(suffix));
    frame.RunCommand(kCmdViewPacketDetails);
    Pump(200);
    ok &= ShootChooser(frame, folder, suffix);
    return ok;
}

// The frame with a dialog drawn over its lower right corner, framed as a window.
QImage WithDialog(CMainFrame& frame, QWidget& dialog) {
    QImage image = frame.grab().toImage();
    QPainter painter(&image);
    const QPixmap shot = dialog.grab();
    const QPoint offset(std::max(0, image.width() - shot.width() - 8),
                        std::max(0, image.height() - shot.height() - 40));
    painter.drawPixmap(offset, shot);
    painter.setPen(QColor(90, 90, 90));
    painter.drawRect(QRect(offset, shot.size()).adjusted(0, 0, -1, -1));
    return image;
}

// Find, the display filter, follow stream and conversations over the opened file.
bool ShootAnalysis(CMainFrame& frame, CQuilletView& view, const QString& folder,
                   const QString& suffix) {
    bool ok = true;
    frame.RunCommand(kCmdFind);
    FindDialog* find = view.FindBox();
    find->TextBox()->setText(QStringLiteral("style.css"));
    find->findChild<QPushButton*>(QStringLiteral("FindNext"))->click();
    while (view.Finder()->Running())
        Pump(20);
    Pump(300);
    ok &= Save(WithDialog(frame, *find), folder, QStringLiteral("find%1.png").arg(suffix));
    find->hide();

    frame.RunCommand(kCmdDisplayFilter);
    DisplayFilterDialog* filter = view.DisplayFilterBox();
    filter->TextBox()->setText(QStringLiteral("tcp port 80"));
    filter->Apply();
    while (view.FilteredModel() != nullptr && !view.FilteredModel()->CaughtUp())
        Pump(20);
    view.UpdateStateLine();
    Pump(300);
    ok &= Save(WithDialog(frame, *filter), folder,
               QStringLiteral("display-filter%1.png").arg(suffix));
    filter->hide();

    // Follow the web page's connection from its first packet.
    if (QTableView* list = view.FilteredList()) {
        list->selectRow(0);
    }
    frame.RunCommand(kCmdFollowStream);
    if (FollowStreamWindow* follow = view.LastFollowWindow()) {
        while (!follow->Gathered())
            Pump(20);
        follow->resize(640, 460);
        Pump(300);
        ok &= Save(follow->grab().toImage(), folder,
                   QStringLiteral("follow-stream%1.png").arg(suffix));
        follow->close();
    } else {
        ok = false;
    }

    frame.RunCommand(kCmdConversations);
    if (ConversationsWindow* conversations = view.LastConversationsWindow()) {
        while (!conversations->Counted())
            Pump(20);
        conversations->LayerBox()->setCurrentIndex(3); // TCP
        conversations->Table()->sortByColumn(3, Qt::DescendingOrder);
        conversations->resize(700, 320);
        Pump(300);
        ok &= Save(conversations->grab().toImage(), folder,
                   QStringLiteral("conversations%1.png").arg(suffix));
        conversations->close();
    } else {
        ok = false;
    }
    view.ClearDisplayFilter();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--screen") {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            std::fprintf(stderr, "no screen\n");
            return 1;
        }
        const QString path = QString::fromLocal8Bit(argv[2]);
        const bool ok = screen->grabWindow(0).save(path);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: quillet_ui_screenshots OUTPUT-FOLDER [--dark] | --screen FILE.png\n");
        return 2;
    }
    // --dark: the same shots under a dark desktop palette, named "...-dark".
    const bool dark = argc >= 3 && QByteArray(argv[2]) == "--dark";
    if (dark) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(quillet::ui::testing::DarkPalette());
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    }
    qputenv("QUILLET_NDIS_LIVE", "0");

    quillet::SettingsStore settings(std::string(quillet::kSettingsStoreName), true);
    quillet::SettingsCipher cipher;
    CQuilletApp app(settings, cipher, MakeDriverServices());
    // Quiet: the packet sound would only slow the replay down.
    (void)settings.SetInt32(quillet::settings::kOptions, quillet::settings::kSoundsEnabled, 0);
    StartOptions options;
    options.adapter = u"SAMPLE1";
    if (app.InitInstance(options) != StartResult::Running) {
        std::fprintf(stderr, "Quillet did not start\n");
        return app.ExitInstance(1);
    }
    CMainFrame& frame = *app.MainFrame();
    CQuilletView& view = *app.View();
    Pump(3000);
    std::printf("packets captured: %u\n", view.Session().PacketNumber());
    const QString tone = dark ? QStringLiteral("-dark") : QString();
    bool ok = Shoot(frame, view, QSize(760, 520), folder, tone);
    ok &= Shoot(frame, view, QSize(240, 320), folder, QStringLiteral("-240x320") + tone);

    // A capture file opened in the window (Quillet FILE, or Ctrl+O).
    frame.RunCommand(kCmdStopCapture);
    frame.resize(QSize(760, 520));
    Pump(300);
    if (view.OpenCaptureFile(QStringLiteral(QUILLET_SOURCE_DIR "/data/sample.cap"))) {
        while (view.RefillRunning())
            Pump(50);
        Pump(500);
        ok &= Save(frame.grab().toImage(), folder, QStringLiteral("open-file%1.png").arg(tone));
        ok &= ShootAnalysis(frame, view, folder, tone);
    }
    return app.ExitInstance(ok ? 0 : 1);
}
