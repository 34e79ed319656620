// Writes the dialogs' screenshots of docs/screenshots/ (filter.png, statistics.png,
// adapter.png, buffer-size.png), each dialog as a user meets it:
//
//   quillet_dialog_screenshots OUTPUT-FOLDER
//
// The settings live in a private temporary folder; the adapter list and the counters are
// those of a capture of the bundled sample. Works under Xvfb and on the offscreen
// platform.

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/dialogs/adapter_dialog_widget.h"
#include "app/ui/dialogs/buffer_size_dialog_widget.h"
#include "app/ui/dialogs/details_view_widget.h"
#include "app/ui/dialogs/filter_dialog.h"
#include "app/ui/dialogs/filter_dialog_widget.h"
#include "dialog_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>

namespace {

using namespace quillet;
using namespace quillet::dialogs;

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool Save(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    Pump(150);
    const QString path = QDir(folder).filePath(name);
    const bool ok = widget.grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), widget.width(),
                widget.height());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    dialogs::testing::SettingsFixture settings;
    auto library = std::make_shared<dialogs::testing::FakeCaptureLibrary>();
    std::u16string names;
    for (std::u16string_view entry :
         {u"Sample capture (replay)|SAMPLE1", u"Ethernet adapter (eth0)|eth0",
          u"Wireless LAN adapter (wlan0)|wlan0", u"lo"}) {
        names += entry;
        names += u'\0';
    }
    names += u'\0';
    library->names = names;
    bool ok = true;

    {
        // A remembered two-row filter: "Protocol IS TCP AND Destination Port IS NOT 22".
        SettingsStore& s = settings.Store();
        using namespace settings;
        (void)s.SetInt32(kFilter, kLastFilterType, 0);
        (void)s.SetInt32(kFilter, kLastFilterCnd1, 0);
        (void)s.SetInt32(kFilter, kLastFilterIs1, 0);
        (void)s.SetText16(kFilter, kLastFilter1, u"TCP");
        (void)s.SetInt32(kFilter, kLastFilterSecond, 1);
        (void)s.SetInt32(kFilter, kLastFilterCnd2, 2);
        (void)s.SetInt32(kFilter, kLastFilterIs2, 1);
        (void)s.SetText16(kFilter, kLastFilter2, u"22");
        (void)s.SetText16(kFilter, settings::kFilterExpression,
                          u"ip proto 6  and not  dst port 22");
        CaptureSession session(true, library, std::make_shared<SettingsFilterStorage>(s));
        CFilterDialog logic(s, settings.Path());
        logic.SetSession(&session);
        FilterDialogWidget dialog(logic);
        ok = Save(dialog, folder, QStringLiteral("filter.png")) && ok;
    }
    {
        CDetailsView logic;
        PacketCounts counts;
        counts.values = {323, 323, 305, 52, 219, 16, 28, 4, 103981};
        logic.SetCounterCopy(counts);
        DetailsViewWidget dialog(logic, nullptr);
        ok = Save(dialog, folder, QStringLiteral("statistics.png")) && ok;
    }
    {
        CAdapterDialog logic(settings.Store(), settings.Path(), library);
        AdapterDialogWidget dialog(logic);
        dialog.SetScreenSize(QSize(240, 320));
        dialog.List()->topLevelItem(0)->setSelected(true);
        ok = Save(dialog, folder, QStringLiteral("adapter.png")) && ok;
    }
    {
        CBufferSizeDialog logic(settings.Store(), settings.Path());
        logic.packetCountText = u"1000";
        logic.packetSizeText = u"1536";
        logic.logSizeText = u"1024";
        BufferSizeDialogWidget dialog(logic);
        ok = Save(dialog, folder, QStringLiteral("buffer-size.png")) && ok;
    }
    return ok ? 0 : 1;
}
