// Quillet: the program's entry. Makes the global objects in their order (settings store,
// settings cipher; the IP protocol name table is decode's and is filled at start-up),
// then the application object, and runs the instance start-up, the event loop and the
// instance exit.

#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/driver_link.h"
#include "app/ui/quillet_app.h"
#include "app/ui/start_usage.h"
#include "quillet/version.h"
#include "quillutl/driver_start.h"
#include "quillutl/stream_input.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace {

bool HaveDisplay() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// --version, --help or -h anywhere among the options (not as the value of -i or -r,
// not after "--") asks only for the version or the usage; neither needs a display. The
// first of them counts; empty when there is none.
std::string_view InformationAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return {};
        if (argument == "--version" || argument == "--help" || argument == "-h")
            return argument;
        if ((argument == "-i" || argument == "-r") && i + 1 < argc)
            ++i;
    }
    return {};
}

// -i - and -i FIFO: the capture stream there becomes the driver's stream
// adapter (STREAM1), read from the driver's start on, and the adapter used. The
// stream is this process's own input, so the driver runs in this process.
void UseStreamInput(quillet::ui::StartOptions& options, quillet::DriverStartConfig& start) {
    std::optional<std::u16string>& adapter = options.adapter;
    if (!adapter)
        return;
    const std::string path = QString::fromStdU16String(*adapter).toStdString();
    struct stat st {};
    if (path != "-" && !(::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)))
        return;
    start.streamInput = path;
    start.host = quillet::devmgr::DriverHostChoice{std::string("off"), false};
    adapter = std::u16string(quillet::quillutl::kStreamInputAdapter.begin(),
                             quillet::quillutl::kStreamInputAdapter.end());
    options.streamInput = true;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::string_view asked = InformationAsked(argc, argv); asked == "--version") {
        std::printf("Quillet %s\n", quillet::kVersion);
        return 0;
    } else if (!asked.empty()) {
        std::fputs(qPrintable(quillet::ui::FullUsage()), stdout);
        return 0;
    }
    if (!HaveDisplay()) {
        std::fprintf(stderr,
                     "Quillet: no display (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it from a desktop session or under xvfb-run, or capture without a "
                     "window with quillet-cli (for example: quillet-cli -i SAMPLE1 -c 20).\n");
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QString::fromLatin1(quillet::kVersion));

    QString usage;
    auto options = quillet::ui::ParseStartOptions(QApplication::arguments().mid(1), &usage);
    if (!options) {
        std::fprintf(stderr, "%s\n", qPrintable(usage));
        return 2;
    }
    quillet::DriverStartConfig start = quillet::StartConfigFromKnobs(
        std::getenv("QUILLET_DEVHOST"), std::getenv("QUILLET_REPLAY_FILES"),
        std::getenv("QUILLET_REPLAY_FAST"));
    UseStreamInput(*options, start);
    if (options->replayFile) {
        // The list of replay files is separated by ':'; such a path cannot be one of them.
        const QString file =
            QFileInfo(QString::fromStdString(*options->replayFile)).absoluteFilePath();
        if (file.contains(QLatin1Char(':'))) {
            std::fprintf(stderr, "Quillet: -r takes no path with ':' in it: %s\n",
                         qPrintable(file));
            return 2;
        }
        // The driver makes one replay adapter per file, named REPLAY1, REPLAY2 ...
        // in order; the file of -r goes first, so it is REPLAY1. The user's own
        // files are replayed in this process unless the user names a host.
        start.replayFiles.insert(start.replayFiles.begin(), file.toStdString());
        start.host->replayFiles = true;
        if (!options->adapter) {
            options->adapter = u"REPLAY1";
        }
    }

    // The global objects, before the application object.
    quillet::SettingsStore settings(std::string(quillet::kSettingsStoreName), true);
    quillet::SettingsCipher cipher;

    quillet::ui::SetDialogLauncher(quillet::ui::MakeDialogsLauncher());

    quillet::ui::DriverServices services = quillet::ui::MakeDriverServices(std::move(start));
    if (options->streamInput) {
        // The stream adapter says when its stream has ended; the state line shows it.
        services.streamEnded = [](std::u16string_view adapter) {
            using quillet::quillutl::kStreamInputAdapter;
            const std::u16string stream(kStreamInputAdapter.begin(), kStreamInputAdapter.end());
            const auto state = adapter == stream
                                   ? quillet::quillutl::StreamInputState(kStreamInputAdapter)
                                   : std::nullopt;
            return state && state->ended;
        };
    }
    quillet::ui::CQuilletApp app(settings, cipher, std::move(services));
    switch (app.InitInstance(*options)) {
    case quillet::ui::StartResult::OtherInstance:
        // The first instance's window is in front; leave the driver and settings alone.
        return 0;
    case quillet::ui::StartResult::NotHandedOver:
        std::fprintf(stderr, "Quillet: %s\n", qPrintable(app.HandOverProblem()));
        return 1;
    case quillet::ui::StartResult::Failed:
        return app.ExitInstance(1);
    case quillet::ui::StartResult::DriverNotReady:
        // The window closes without a word, as the view does; say why where it can be
        // read. The driver runs in one process at a time.
        std::fprintf(stderr, "Quillet: the capture driver is in use by another program (a "
                             "quillet-cli capture?); end it and start Quillet again.\n");
        return app.ExitInstance(1);
    case quillet::ui::StartResult::Running:
        break;
    }
    const int code = QApplication::exec();
    return app.ExitInstance(code);
}
