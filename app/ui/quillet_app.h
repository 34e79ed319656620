#pragma once

// CQuilletApp: the application object. Its construction attaches the settings cipher
// and loads the settings file or writes it with the defaults; the instance start-up
// applies the single-instance rule, activates the capture driver, fills the IP protocol
// name table and creates the document, the main frame and the packet list view; the
// instance exit unloads the driver.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillet {
class SettingsCipher;
class SettingsStore;
namespace quillutl {
class CaptureLibrary;
} // namespace quillutl
} // namespace quillet

namespace quillet::ui {

class CMainFrame;
class CQuilletDoc;
class CQuilletView;
class ScreenFitter;
class SingleInstance;

// The command line of the program.
struct StartOptions {
    // -i ADAPTER: this adapter for this run, as if chosen in the adapter dialog.
    std::optional<std::u16string> adapter;
    // -r FILE.cap: a replay adapter for the file (set up before the start), used.
    std::optional<std::string> replayFile;
    // FILE: a capture file opened into the window at the start (no capture starts).
    std::optional<std::string> openFile;
    // The adapter is a capture stream on standard input or a FIFO (-i -, -i FIFO): it
    // belongs to this process and cannot be handed to a running window.
    bool streamInput = false;
};

// Parses the program's arguments (without argv[0]); none on bad usage, with `error` set.
std::optional<StartOptions> ParseStartOptions(const QStringList& arguments, QString* error);

struct HandedStart;
// What a start with `options` hands to a window already running: the file of FILE or
// -r (made absolute), else the adapter of -i (a stream stays with its own start).
HandedStart HandedStartOf(const StartOptions& options);

// How the application reaches the capture driver. The program uses the capture library
// and the driver activation; tests may put others in their place.
struct DriverServices {
    std::shared_ptr<quillutl::CaptureLibrary> library;
    // Whether the adapter named is a capture stream that has ended (none: no streams).
    std::function<bool(std::u16string_view adapter)> streamEnded;
    // Activation (register, load or attach) setting `loaded`; false on failure.
    std::function<bool(bool& loaded)> activate;
    // Unloads the driver when `loaded` is set, and clears it.
    std::function<void(bool& loaded)> release;
};

enum class StartResult {
    Running,       // the main window is shown
    OtherInstance, // another instance was brought forward: end with exit code 0
    // Another instance runs but did not take what this start was for (a stream, or a
    // file it did not answer for in time): end with exit code 1, HandOverProblem says why.
    NotHandedOver,
    Failed, // the program ends (any message has been shown)
    // The view found the driver not ready and closed the frame without a message: the
    // library could not attach to a driver that another process (quillet-cli) runs.
    DriverNotReady,
};

class CQuilletApp {
public:
    // Construction: cipher key, settings path, settings loaded or defaults written.
    CQuilletApp(SettingsStore& settings, SettingsCipher& cipher, DriverServices driver);
    ~CQuilletApp();

    StartResult InitInstance(const StartOptions& options);
    // Closes the windows (a running capture is stopped first), unloads the driver when
    // it was loaded, and returns `code`.
    int ExitInstance(int code);

    bool DriverLoaded() const { return driverLoaded_; }
    const std::filesystem::path& SettingsPath() const { return settingsPath_; }
    // Empty unless the settings could not be set up (the key file was refused).
    const QString& ConstructionError() const { return constructionError_; }
    // Why a start ended with kNotHandedOver.
    const QString& HandOverProblem() const { return handOverProblem_; }
    CMainFrame* MainFrame() const { return frame_.get(); }
    CQuilletView* View() const { return view_; }

private:
    SettingsStore& settings_;
    SettingsCipher& cipher_;
    DriverServices driver_;
    bool driverLoaded_ = false;
    std::filesystem::path settingsPath_;
    QString constructionError_;
    QString handOverProblem_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<ScreenFitter> screenFitter_;
    std::unique_ptr<CQuilletDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    CQuilletView* view_ = nullptr;
};

} // namespace quillet::ui
