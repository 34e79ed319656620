#include "app/ui/quillet_app.h"

#include "app/decode/protocol_names.h"
#include "app/res/string_table.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_key_file.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/adapter_lookup.h"
#include "app/ui/desktop_layout.h"
#include "app/ui/format_failure_box.h"
#include "app/ui/main_frame.h"
#include "app/ui/quillet_doc.h"
#include "app/ui/quillet_view.h"
#include "app/ui/screen_fit.h"
#include "app/ui/single_instance.h"
#include "app/ui/start_usage.h"
#include "app/ui/user_prompts.h"
#include "platform/kernel/last_error.h"
#include "quillutl/capture_library.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStringList>

namespace quillet::ui {

std::optional<StartOptions> ParseStartOptions(const QStringList& arguments, QString* error) {
    StartOptions options;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const bool option =
            !optionsEnd && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
        if (option && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (option && argument == QLatin1String("-i") && hasValue) {
            options.adapter = arguments[++i].toStdU16String();
        } else if (option && argument == QLatin1String("-r") && hasValue) {
            options.replayFile = arguments[++i].toStdString();
        } else if (!option && !options.openFile) {
            // One capture file to open, as the other packet tools take it.
            options.openFile = argument.toStdString();
        } else {
            if (error != nullptr) {
                *error = UsageLine();
            }
            return std::nullopt;
        }
    }
    return options;
}

HandedStart HandedStartOf(const StartOptions& options) {
    HandedStart handed;
    // -r plays its file back from the start of a window's driver; a running window
    // opens it instead.
    if (const auto file = options.openFile ? options.openFile : options.replayFile) {
        handed.openFile = QFileInfo(QString::fromStdString(*file)).absoluteFilePath();
    } else if (options.adapter && !options.streamInput) {
        handed.adapter = QString::fromStdU16String(*options.adapter);
    }
    return handed;
}

CQuilletApp::CQuilletApp(SettingsStore& settings, SettingsCipher& cipher, DriverServices driver)
    : settings_(settings), cipher_(cipher), driver_(std::move(driver)) {
    // The settings key lives in a key file of the configuration folder, never in the
    // program or in the settings file.
    auto key = GetOrCreateSettingsKey();
    if (!key.Ok()) {
        const auto keyPath = SettingsKeyFilePath();
        constructionError_ = QString::fromStdString(SettingsKeyErrorText(
            key.ErrorCode(), keyPath.Ok() ? *keyPath : std::filesystem::path()));
        return;
    }
    if (cipher_.SetKeyMaterial(key->data(), static_cast<std::uint32_t>(key->size())).Ok() &&
        cipher_.DeriveKey().Ok()) {
        (void)settings_.AttachCipher(&cipher_);
    }
    const auto path = SettingsFilePath();
    // Without a configuration folder the file goes to the root folder.
    settingsPath_ = path.Ok() ? *path : std::filesystem::path("/") / kSettingsFileName;
    (void)LoadOrWriteDefaults(settings_, settingsPath_);
}

CQuilletApp::~CQuilletApp() = default;

StartResult CQuilletApp::InitInstance(const StartOptions& options) {
    if (!constructionError_.isEmpty()) {
        ShowMessage(nullptr, constructionError_);
        return StartResult::Failed;
    }
    const QString title = res::DocumentTemplateField(0);
    instance_ = std::make_unique<SingleInstance>();
    const HandedStart handed = HandedStartOf(options);
    const InstanceClaim claim = instance_->Claim(title, handed);
    if (claim == InstanceClaim::OtherRaised || claim == InstanceClaim::OtherBusy) {
        if (options.streamInput) {
            handOverProblem_ = QStringLiteral("a window is running already and cannot take this "
                                              "start's capture stream; close it and start again");
            return StartResult::NotHandedOver;
        }
        if (claim == InstanceClaim::OtherBusy && handed != HandedStart{}) {
            handOverProblem_ =
                QStringLiteral("the running window did not take %1 in time; nothing was opened")
                    .arg(handed.openFile.value_or(handed.adapter.value_or(QString())));
            return StartResult::NotHandedOver;
        }
        return StartResult::OtherInstance;
    }

    if (!driver_.activate || !driver_.activate(driverLoaded_)) {
        const std::uint32_t code =
            driver_.library != nullptr ? driver_.library->PacketGetLastError() : 0;
        QString message = code == quillutl::kPacketErrorDriverActive
                              ? res::LoadString(res::kIdsDriverInUse)
                              : res::LoadString(res::kIdsDriverLoadFailed)
                                    .arg(QString::asprintf("%ld", static_cast<long>(code)));
        // Why, when the driver host or libpcap said (e.g. not in the host's group).
        if (const std::string reason = GetLastErrorText(); !reason.empty())
            message += QStringLiteral("\n") + QString::fromStdString(reason);
        ShowMessage(nullptr, message);
        return StartResult::Failed;
    }
    BuildProtocolNames();
    InstallFormatFailureBox();

    // The document template: document, frame and view.
    document_ = std::make_unique<CQuilletDoc>();
    document_->OnNewDocument();
    frame_ = std::make_unique<CMainFrame>(settings_);
    ViewEnvironment environment;
    environment.settings = &settings_;
    environment.settingsPath = settingsPath_;
    environment.library = driver_.library;
    environment.driverLoaded = driverLoaded_;
    environment.streamEnded = driver_.streamEnded;
    if (options.adapter) {
        environment.adapterName = options.adapter;
        // Messages about the adapter name it by its description, as for a chosen one.
        if (driver_.library != nullptr) {
            environment.adapterDescription =
                FindAdapterDescription(*driver_.library, *options.adapter).value_or(u"");
        }
    }
    if (options.openFile) {
        environment.openFile = QString::fromStdString(*options.openFile);
    }
    view_ = new CQuilletView(std::move(environment), frame_.get());
    frame_->setCentralWidget(view_);
    frame_->SetCommandTarget(view_);
    // On a desktop the window starts at a readable size (the one it was left at, if
    // any); on a screen as small as a handheld's it fills the screen, so that the
    // command bar at its bottom is on it.
    // The size it was left at counts on a screen of the same size only.
    QSize size(640, 480);
    if (const QScreen* screen = frame_->screen()) {
        size = WindowSizeFor(ReadDesktopLayout(settings_), screen->size(), size);
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(area.size());
        if (size == area.size()) {
            frame_->move(area.topLeft());
        }
    }
    frame_->resize(size);
    instance_->Listen(title, [frame = frame_.get(), view = view_](const HandedStart& start) {
        frame->BringToFront();
        view->TakeHandedStart(start);
    });

    // Every window from here on, dialogs and choosers too, keeps to the screen, its
    // window manager's frame included.
    screenFitter_ = std::make_unique<ScreenFitter>();
    frame_->show();
    view_->OnInitialUpdate();
    if (!frame_->isVisible()) {
        // The view closed the frame: the driver is not ready.
        return StartResult::DriverNotReady;
    }
    frame_->UpdateCommandUi();
    return StartResult::Running;
}

int CQuilletApp::ExitInstance(int code) {
    // The view stops a running capture before it and its session go.
    view_ = nullptr;
    screenFitter_.reset();
    frame_.reset();
    document_.reset();
    RemoveFormatFailureBox();
    if (driver_.release) {
        driver_.release(driverLoaded_);
    }
    instance_.reset();
    return code;
}

} // namespace quillet::ui
