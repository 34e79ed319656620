#include "view_fixture.h"

#include "app/capture/capture_session.h"
#include "app/settings/settings_table.h"
#include "app/ui/list_mirror_model.h"
#include "app/ui/user_prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>

namespace quillet::ui::testing {

IsolatedFolders::IsolatedFolders() {
    const QByteArray base = dir_.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_STATE_HOME", base + "/state");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    qputenv("XDG_DOCUMENTS_DIR", base);
    qputenv("HOME", base + "/home");
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
    return true;
}

void ViewTest::SetUp() {
    folders_ = std::make_unique<IsolatedFolders>();
    static std::atomic<int> serial{0};
    settings_ = std::make_unique<SettingsStore>(
        "ui_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial), false);
    settingsPath_ = folders_->Path(QStringLiteral("quillppccfg.dat")).toStdString();
    ASSERT_TRUE(WriteDefaultSettings(*settings_, settingsPath_, u"/opt/quillet/").Ok());
    // The packet sound would slow every packet down.
    SetOption(settings::kSoundsEnabled, 0);
    PromptHandlers handlers;
    handlers.message = [this](const QString& text) { messages_ << text; };
    handlers.question = [this](const QString& text) {
        questions_ << text;
        return answerYes_;
    };
    handlers.saveFile = [this](const QString& title, const QString& start) {
        choosers_ << title + QLatin1Char(' ') + start;
        return savePath_;
    };
    handlers.openFile = [this](const QString& title, const QString& start) {
        choosers_ << title + QLatin1Char(' ') + start;
        return openPath_;
    };
    SetPromptHandlers(std::move(handlers));
}

void ViewTest::TearDown() {
    frame_.reset();
    SetPromptHandlers({});
}

void ViewTest::StartView(bool adapter, std::u16string adapterName) {
    frame_ = std::make_unique<CMainFrame>(*settings_);
    ViewEnvironment environment;
    environment.settings = settings_.get();
    environment.settingsPath = settingsPath_;
    environment.library = library_;
    environment.driverLoaded = true;
    if (adapter) {
        environment.adapterName = std::move(adapterName);
        environment.adapterDescription = u"Test adapter";
    }
    view_ = new CQuilletView(std::move(environment), frame_.get());
    view_->SetPowerUpWaits(0, 0, 0);
    frame_->setCentralWidget(view_);
    frame_->SetCommandTarget(view_);
    frame_->resize(480, 640);
    frame_->show();
    view_->OnInitialUpdate();
    frame_->UpdateCommandUi();
}

void ViewTest::Feed(int count, int firstPort) {
    for (int i = 0; i < count; ++i) {
        library_->QueueRecord(UdpFrame(static_cast<std::uint16_t>(firstPort + i), 8 + i % 7));
    }
}

void ViewTest::WaitForPackets(std::uint32_t count) {
    ASSERT_TRUE(WaitUntil([&] { return view_->Session().PacketNumber() >= count; }))
        << "packets numbered: " << view_->Session().PacketNumber();
    // The row is filled right after the number moves on.
    ASSERT_TRUE(WaitUntil([&] {
        view_->SyncLists();
        const int rows = view_->PacketModel()->rowCount();
        for (int row = 0; row < rows; ++row) {
            if (view_->PacketModel()->Text(row, 1).isEmpty()) {
                return false;
            }
        }
        return true;
    }));
}

void ViewTest::Run(int commandId) {
    frame_->RunCommand(commandId);
    // Showing the details pane fills the packet list from the event loop.
    ASSERT_TRUE(WaitUntil([this] { return !view_->RefillRunning(); }));
    view_->SyncLists();
}

QStringList ViewTest::PacketNumbers() const {
    QStringList numbers;
    for (int row = 0; row < view_->PacketModel()->rowCount(); ++row) {
        numbers << view_->PacketModel()->Text(row, 0);
    }
    return numbers;
}

QStringList ViewTest::DetailLines() const {
    QStringList lines;
    for (int row = 0; row < view_->DetailsModel()->rowCount(); ++row) {
        lines << view_->DetailsModel()->Text(row, 0);
    }
    return lines;
}

std::int32_t ViewTest::Option(std::string_view key) {
    const auto value = settings_->GetInt32(settings::kOptions, key);
    return value.Ok() ? *value : -1;
}

void ViewTest::SetOption(std::string_view key, std::int32_t value) {
    ASSERT_TRUE(settings_->SetInt32(settings::kOptions, key, value).Ok());
}

} // namespace quillet::ui::testing
