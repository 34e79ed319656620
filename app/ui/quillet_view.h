#pragma once

// CQuilletView: the one view inside the main frame and the place where every command is
// handled. It shows the packet list (number, summary, MAC addresses) and, on request,
// the details pane below it with the decoded lines of the selected packet. It owns the
// capture session, mirrors the session's two thread-safe lists into Qt models, and takes
// the driver's power-up notice (WM_USER + 1) from the kernel's window messages on the
// interface thread.

#include "app/ui/command_rules.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/main_frame.h"
#include "platform/kernel/window_messages.h"

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QGroupBox;
class QProgressBar;
class QSystemTrayIcon;
class QTableView;

namespace quillet {
class CaptureSession;
class ListControl;
class SettingsStore;
} // namespace quillet

namespace quillet::ui {

class CSplitterBar;
class ListMirrorModel;
class UiPoster;
class UiStatisticsRelay;

// What the view needs from the application.
struct ViewEnvironment {
    SettingsStore* settings = nullptr;
    std::filesystem::path settings_path;
    std::shared_ptr<quillutl::CaptureLibrary> library;
    // The application's driver-loaded flag.
    bool driver_loaded = false;
    // An adapter given on the command line: used for this run as if chosen in the
    // adapter dialog, nothing stored.
    std::optional<std::u16string> adapter_name;
    std::u16string adapter_description;
};

class CQuilletView : public QWidget, public CommandTarget {
    Q_OBJECT

public:
    CQuilletView(ViewEnvironment environment, CMainFrame* frame);
    ~CQuilletView() override;

    // The first update: configure the session, place the lists and the notification
    // icon, then open the default adapter (or ask for one) and start capturing.
    void OnInitialUpdate();

    void OnCommand(int command_id) override;
    CommandContext CurrentCommandContext() const override;
    void OnFrameClosing() override;

    // The power-up notice (WM_USER + 1), as the window message handler runs it.
    void OnPowerUp();

    // Waits of the power-up restart in milliseconds: after the stop of a running
    // capture, and after the open and the close of an idle one (5000, 1000, 4000).
    void SetPowerUpWaits(int restart_ms, int idle_open_ms, int idle_close_ms);

    // Inspection, for the frame and for tests.
    CaptureSession& Session() { return *session_; }
    QTableView* PacketList() const { return packet_list_; }
    QTableView* DetailsList() const { return details_list_; }
    ListMirrorModel* PacketModel() const { return packet_model_; }
    ListMirrorModel* DetailsModel() const { return details_model_; }
    CSplitterBar* SplitterBar() const { return splitter_; }
    QProgressBar* ProgressBar() const { return progress_; }
    bool Capturing() const { return capturing_; }
    bool DetailsShown() const { return details_shown_; }
    bool AdapterChosen() const { return adapter_chosen_; }
    int FontStep() const { return font_step_; }
    const QFont& ListFont() const { return list_font_; }
    const QFont& DetailsFont() const { return details_font_; }
    std::int64_t LastDetailsKey() const { return last_details_key_; }
    WindowHandle MessageWindowHandle() const;
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    StatisticsFeed& Statistics() { return statistics_feed_; }
    // Takes the mirrored lists up to date at once (the models also poll).
    void SyncLists();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartCaptureCommand();
    void StopCaptureCommand();
    void ViewStatistics();
    void ToggleDetails();
    void ShowDetailsPane();
    void HideDetailsPane();
    void ToggleOption(int command_id, bool& flag, std::string_view key);
    void EnableFilterCommand();
    void SetFilterCommand();
    void SetBufferSizeCommand();
    void SelectAdapterCommand();
    void CaptureToCommand();
    void SavePacketsToCommand();
    void ExitCommand();
    void PrepareExit();
    void AboutCommand();
    void FontCommand();

    void OnPacketSelectionChanged();
    void SelectLastPacketRow();
    void SelectPacketRow(int row);
    void LayoutLists();
    void PlaceTrayIcon();
    void DrainWindowMessages();
    void WriteOption(std::string_view key, bool on);
    void ApplyFonts();
    DialogEnvironment DialogEnv() const;
    void SetWaitCursor(bool on);

    ViewEnvironment env_;
    QPointer<CMainFrame> frame_;
    std::shared_ptr<ListControl> packet_list_ctl_;
    std::shared_ptr<ListControl> details_list_ctl_;
    QTableView* details_list_ = nullptr;
    QTableView* packet_list_ = nullptr;
    ListMirrorModel* packet_model_ = nullptr;
    ListMirrorModel* details_model_ = nullptr;
    QGroupBox* group_frame_ = nullptr;
    QProgressBar* progress_ = nullptr;

    bool capturing_ = false;
    bool details_shown_ = false;
    bool promiscuous_ = false;
    bool filter_enabled_ = false;
    bool clear_view_on_start_ = false;
    bool sounds_enabled_ = false;
    bool adapter_chosen_ = false;
    bool ignore_selection_ = false;
    std::int64_t last_details_key_ = -1;
    bool initialised_ = false;
    bool exit_prepared_ = false;

    StatisticsFeed statistics_feed_;
    std::shared_ptr<UiPoster> poster_;
    std::shared_ptr<UiStatisticsRelay> statistics_relay_;
    std::unique_ptr<CaptureSession> session_;
    CSplitterBar* splitter_ = nullptr;
    QFont list_font_;
    QFont details_font_;
    int font_step_ = 0;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<MessageWindow> message_window_;
    int wait_cursor_depth_ = 0;
    int restart_wait_ms_ = 5000;
    int idle_open_wait_ms_ = 1000;
    int idle_close_wait_ms_ = 4000;
};

} // namespace quillet::ui
