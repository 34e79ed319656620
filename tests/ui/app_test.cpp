#include "app/decode/name_cache.h"
#include "app/settings/settings_cipher.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/main_frame.h"
#include "app/ui/quillet_app.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"
#include "platform/registry/registry.h"
#include "quillutl/driver_activation.h"
#include "run_program.h"
#include "view_fixture.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace quillet::ui::testing {
namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders_ = std::make_unique<IsolatedFolders>();
        static std::atomic<int> serial{0};
        settings_ = std::make_unique<SettingsStore>(
            "ui_app_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial), false);
        PromptHandlers handlers;
        handlers.message = [this](const QString& text) { messages_ << text; };
        handlers.question = [](const QString&) { return false; };
        handlers.titledMessage = [this](const QString& title, const QString& text) {
            titled_ << title + QStringLiteral(": ") + text;
            titledOnUiThread_ &= QThread::currentThread() == qApp->thread();
        };
        SetPromptHandlers(std::move(handlers));
    }
    void TearDown() override { SetPromptHandlers({}); }

    DriverServices Services() {
        DriverServices services;
        services.library = library_;
        services.activate = [this](bool& loaded) {
            ++activations_;
            if (!library_->PacketLoadDriver()) {
                return false;
            }
            loaded = attachOk_;
            return true;
        };
        services.release = [this](bool& loaded) {
            releasedWithOpenAdapters_ = library_->openAdapters.load();
            if (loaded) {
                loaded = false;
                ++unloads_;
            }
        };
        return services;
    }

    std::unique_ptr<IsolatedFolders> folders_;
    std::unique_ptr<SettingsStore> settings_;
    SettingsCipher cipher_;
    std::shared_ptr<FakeCaptureLibrary> library_ = std::make_shared<FakeCaptureLibrary>();
    QStringList messages_;
    QStringList titled_;
    bool titledOnUiThread_ = true;
    int activations_ = 0;
    int unloads_ = 0;
    bool attachOk_ = true;
    int releasedWithOpenAdapters_ = -1;
};

TEST_F(AppTest, DriverActivationFailuresEndTheProgramWithTheirMessage) {
    struct Case {
        std::uint32_t error;
        QString message;
    };
    const Case cases[] = {
        {5,
         QStringLiteral("Windows CE failed to load the packet capture driver.\nError code = 5.")},
        {2404, QStringLiteral(
                   "Packet capture driver is in use. Please soft reset device and try again.")},
    };
    for (const Case& c : cases) {
        messages_.clear();
        library_->loadOk = false;
        library_->loadError = c.error;
        CQuilletApp app(*settings_, cipher_, Services());
        EXPECT_EQ(app.InitInstance({}), StartResult::Failed);
        EXPECT_EQ(messages_, QStringList{c.message});
        EXPECT_EQ(app.MainFrame(), nullptr);
        app.ExitInstance(0);
        EXPECT_EQ(unloads_, 0);
    }
}

TEST_F(AppTest, AnUnreadableSettingsFileIsReplacedByTheDefaults) {
    const auto path = SettingsFilePath();
    ASSERT_TRUE(path.Ok());
    {
        QFile file(QString::fromStdString(path->string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, '\x5a'));
    }
    CQuilletApp app(*settings_, cipher_, Services());
    EXPECT_EQ(app.SettingsPath(), *path);
    EXPECT_EQ(settings_->GetText8(settings::kBasic, settings::kVersion).Value(), "2.21");

    // What is on disk now loads, with the defaults.
    SettingsStore reader("ui_app_reader_" + std::to_string(getpid()), false);
    ASSERT_TRUE(reader.AttachCipher(&cipher_).Ok());
    ASSERT_TRUE(reader.Load(*path, true).Ok());
    EXPECT_EQ(reader.GetInt32(settings::kOptions, settings::kMaxPacketsInMem).Value(), 1000);
}

TEST_F(AppTest, ExitWithARunningCaptureStopsItBeforeTheDriverIsUnloaded) {
    CQuilletApp app(*settings_, cipher_, Services());
    StartOptions options;
    options.adapter = std::u16string(FakeCaptureLibrary::kAdapterName);
    ASSERT_EQ(app.InitInstance(options), StartResult::Running);
    ASSERT_NE(app.View(), nullptr);
    EXPECT_TRUE(app.View()->Capturing());
    EXPECT_EQ(app.MainFrame()->windowTitle(), QStringLiteral("Quillet v2.21"));
    EXPECT_EQ(library_->openAdapters.load(), 1);
    EXPECT_TRUE(app.DriverLoaded());

    EXPECT_EQ(app.ExitInstance(7), 7);
    EXPECT_EQ(releasedWithOpenAdapters_, 0);
    EXPECT_EQ(unloads_, 1);
    EXPECT_FALSE(app.DriverLoaded());
}

TEST_F(AppTest, AFailedAttachStartsNothingAndDoesNotUnload) {
    attachOk_ = false;
    CQuilletApp app(*settings_, cipher_, Services());
    StartOptions options;
    options.adapter = std::u16string(FakeCaptureLibrary::kAdapterName);
    // The view finds the driver not ready and closes the frame at its first update.
    EXPECT_EQ(app.InitInstance(options), StartResult::DriverNotReady);
    EXPECT_EQ(library_->opens.load(), 0);
    app.ExitInstance(0);
    EXPECT_EQ(unloads_, 0);
}

QByteArray FileBytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window closed by the user opens at the same size next time; what it keeps goes
// to a section of its own, and the system's sections stay as they were.
TEST_F(AppTest, TheWindowReopensAtTheSizeItWasLeftAt) {
    StartOptions options;
    options.adapter = std::u16string(FakeCaptureLibrary::kAdapterName);
    std::map<std::string, std::vector<std::uint8_t>> systemBefore;
    {
        CQuilletApp app(*settings_, cipher_, Services());
        ASSERT_EQ(app.InitInstance(options), StartResult::Running);
        for (const std::string& section : settings_->SectionNames())
            for (const std::string& key : settings_->KeyNames(section))
                systemBefore[section + "/" + key] = settings_->ReadValue(section, key)->bytes;
        app.MainFrame()->resize(520, 390);
        app.MainFrame()->close();
        app.ExitInstance(0);
    }
    std::map<std::string, std::vector<std::uint8_t>> systemAfter;
    for (const std::string& section : settings_->SectionNames()) {
        if (section == "DESKTOP")
            continue;
        for (const std::string& key : settings_->KeyNames(section))
            systemAfter[section + "/" + key] = settings_->ReadValue(section, key)->bytes;
    }
    EXPECT_EQ(systemAfter, systemBefore);
    EXPECT_EQ(settings_->GetInt32("DESKTOP", "WindowWidth").Value(), 520);
    EXPECT_EQ(settings_->GetInt32("DESKTOP", "WindowHeight").Value(), 390);

    // A fresh store reads the file as the next start would.
    SettingsStore reread("ui_app_test_reread_" + std::to_string(getpid()), false);
    CQuilletApp app(reread, cipher_, Services());
    ASSERT_EQ(app.InitInstance(options), StartResult::Running);
    EXPECT_EQ(app.MainFrame()->size(), QSize(520, 390));
    app.ExitInstance(0);
}

TEST_F(AppTest, AnAdapterFromTheCommandLineIsNamedByItsDescriptionAndNotStored) {
    library_->openOk = false;
    CQuilletApp app(*settings_, cipher_, Services());
    const QByteArray settingsBefore = FileBytes(app.SettingsPath());
    ASSERT_FALSE(settingsBefore.isEmpty());
    StartOptions options;
    options.adapter = std::u16string(FakeCaptureLibrary::kAdapterName);
    ASSERT_EQ(app.InitInstance(options), StartResult::Running);
    EXPECT_FALSE(app.View()->Capturing());
    EXPECT_EQ(messages_, QStringList{QStringLiteral(
                             "Error opening 'Test adapter' adapter. Please, reset your device "
                             "and try again.")});
    app.ExitInstance(0);
    EXPECT_EQ(FileBytes(app.SettingsPath()), settingsBefore);
    EXPECT_EQ(settings_->GetInt32(settings::kOptions, settings::kDefaultAdapter).Value(), 0);
}

TEST_F(AppTest, AFormattingCacheFailureShowsOneBoxOnTheInterfaceThread) {
    CQuilletApp app(*settings_, cipher_, Services());
    ASSERT_EQ(app.InitInstance({}), StartResult::Running);
    // The capture thread formats; its reports arrive while the first box is on its way.
    std::thread formatter([] {
        decode_detail::ReportFormatFailure("newhnamemem: calloc", "Quillet");
        decode_detail::ReportFormatFailure("linkaddr_string: malloc", "Error");
    });
    formatter.join();
    ASSERT_TRUE(WaitUntil([&] { return !titled_.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(titled_, QStringList{QStringLiteral("Quillet: newhnamemem: calloc")});
    EXPECT_TRUE(titledOnUiThread_);

    // Once that box is closed, the next report shows again.
    std::thread([] {
        decode_detail::ReportFormatFailure("lookup_bytestring: calloc", "Error");
    }).join();
    ASSERT_TRUE(WaitUntil([&] { return titled_.size() == 2; }));
    EXPECT_EQ(titled_.back(), QStringLiteral("Error: lookup_bytestring: calloc"));

    // After the exit nothing more is shown.
    app.ExitInstance(0);
    decode_detail::ReportFormatFailure("newhnamemem: calloc", "Quillet");
    QCoreApplication::processEvents();
    EXPECT_EQ(titled_.size(), 2);
}

TEST_F(AppTest, TheProgramStartedASecondTimeRaisesTheFirstWindowAndEndsWithZero) {
    CQuilletApp app(*settings_, cipher_, Services());
    ASSERT_EQ(app.InitInstance({}), StartResult::Running);
    app.MainFrame()->showMinimized();
    ASSERT_TRUE(app.MainFrame()->isMinimized());
    QFile settingsFile(QString::fromStdString(app.SettingsPath().string()));
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settingsFile.readAll();
    settingsFile.close();

    const QStringList secondStart{QStringLiteral("-i"), QStringLiteral("SAMPLE1")};
    EXPECT_EQ(RunProgram(QStringLiteral(QUILLET_PROGRAM), secondStart).code, 0);
    EXPECT_FALSE(app.MainFrame()->isMinimized());
    // The second start neither registered the driver nor changed the settings file.
    EXPECT_FALSE(registry::OpenKey(kDriverBuiltInKey).Ok());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(settingsFile.readAll(), settingsBefore);
    app.ExitInstance(0);
}

TEST(StartOptions, HelpPrintsTheWholeUsageToStandardOutputAndEndsWithZero) {
    struct Case {
        QStringList arguments;
        int code;
        bool usageOnOutput;
    } const cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"-i", "eth0", "--help"}, 0, true},
        // The value of -i, or a name after "--", is not a request for help.
        {{"-i", "-h", "--bogus"}, 2, false},
        {{"--bogus"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = RunProgram(QStringLiteral(QUILLET_PROGRAM), c.arguments);
        EXPECT_EQ(run.code, c.code);
        const QString& out = run.output;
        const QString& err = run.errors;
        if (c.usageOnOutput) {
            EXPECT_TRUE(out.startsWith(QStringLiteral("usage: Quillet [-i ADAPTER]")))
                << out.toStdString();
            for (const char* option : {"-i ADAPTER", "-r FILE", "--version", "-h, --help"}) {
                EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
            }
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
            EXPECT_EQ(err.trimmed(),
                      QStringLiteral("usage: Quillet [-i ADAPTER] [-r FILE.cap] [FILE]"));
        }
    }
}

TEST(StartOptions, CommandLine) {
    QString error;
    auto options = ParseStartOptions({"-i", "SAMPLE1"}, &error);
    ASSERT_TRUE(options);
    EXPECT_EQ(*options->adapter, u"SAMPLE1");
    options = ParseStartOptions({"-r", "/tmp/a.cap"}, &error);
    ASSERT_TRUE(options);
    EXPECT_EQ(*options->replayFile, "/tmp/a.cap");
    EXPECT_FALSE(options->adapter);
    EXPECT_FALSE(ParseStartOptions({"-i"}, &error));
    EXPECT_FALSE(ParseStartOptions({"--bogus"}, &error));
    EXPECT_FALSE(error.isEmpty());
    // One capture file as a positional argument, before or after the options; "--" ends
    // them, so a file may start with "-".
    struct FileCase {
        QStringList arguments;
        std::optional<std::string> file;
        bool adapter;
    } const files[] = {
        {{"/tmp/x.pcap"}, "/tmp/x.pcap", false},
        {{"-i", "eth0", "x.cap"}, "x.cap", true},
        {{"x.cap", "-i", "eth0"}, "x.cap", true},
        {{"--", "-odd.cap"}, "-odd.cap", false},
    };
    for (const FileCase& c : files) {
        options = ParseStartOptions(c.arguments, &error);
        ASSERT_TRUE(options) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(options->openFile, c.file);
        EXPECT_EQ(options->adapter.has_value(), c.adapter);
    }
    EXPECT_FALSE(ParseStartOptions({"a.cap", "b.cap"}, &error));
}

} // namespace
} // namespace quillet::ui::testing
