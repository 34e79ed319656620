#pragma once

// CQuilletView: the one view inside the main frame, where the frame's commands arrive.
// It shows the packet list (number, summary, MAC addresses) and, on request, the details
// pane below it with the decoded lines of the selected packet. It owns the capture
// session, mirrors the session's two thread-safe lists into Qt models, and takes the
// driver's power-up notice (WM_USER + 1) from the kernel's window messages on the
// interface thread. Its definitions lie by area: quillet_view.cpp (construction and the
// command dispatch), then quillet_view_start_up, _capture, _options, _files, _panes,
// _state_line and _power.

#include "app/ui/analysis/packet_finder.h"
#include "app/ui/command_rules.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/list/time_column.h"
#include "app/ui/main_frame.h"
#include "app/ui/single_instance.h"
#include "app/ui/state_line.h"
#include "platform/kernel/window_messages.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTableView;

namespace quillet {
class CaptureSession;
struct CaptureOptions;
class ListControl;
class SettingsStore;
} // namespace quillet

namespace quillet::analysis {
class DisplayFilter;
} // namespace quillet::analysis

namespace quillet::ui {

class ConversationsWindow;
class CSplitterBar;
class DisplayFilterDialog;
class FilteredPacketModel;
class FindDialog;
class FollowStreamWindow;
class PacketListRefill;
class ListMirrorModel;
class SortedPacketModel;
class UiPoster;
class UiStatisticsRelay;

// What the view needs from the application.
struct ViewEnvironment {
    SettingsStore* settings = nullptr;
    std::filesystem::path settingsPath;
    std::shared_ptr<quillutl::CaptureLibrary> library;
    // The application's driver-loaded flag.
    bool driverLoaded = false;
    // An adapter given on the command line: used for this run as if chosen in the
    // adapter dialog, nothing stored.
    std::optional<std::u16string> adapterName;
    std::u16string adapterDescription;
    // A capture file given on the command line: opened at the first update instead of
    // starting a capture.
    std::optional<QString> openFile;
    // Whether the adapter named is a capture stream that has ended (none: no streams).
    std::function<bool(std::u16string_view adapter)> streamEnded;
};

class CQuilletView : public QWidget, public CommandTarget {
    Q_OBJECT

public:
    CQuilletView(ViewEnvironment environment, CMainFrame* frame);
    ~CQuilletView() override;

    // The first update: configure the session, place the lists and the notification
    // icon, then open the default adapter (or ask for one) and start capturing.
    void OnInitialUpdate();

    void OnCommand(int commandId) override;
    CommandContext CurrentCommandContext() const override;
    void OnFrameClosing() override;

    // Loads a capture file into the store (the packets before are gone) and shows it in
    // the details pane; false, with a message, when it cannot be opened.
    bool OpenCaptureFile(const QString& path);

    // What a later start of the program handed over (a file to open, an adapter to
    // capture from), or a file dropped on the window: done as soon as no dialog or
    // menu is open, after the save question where packets would be lost.
    void TakeHandedStart(const HandedStart& start);

    // The power-up notice (WM_USER + 1), as the window message handler runs it.
    void OnPowerUp();

    // Waits of the power-up restart in milliseconds: after the stop of a running
    // capture, and after the open and the close of an idle one (5000, 1000, 4000).
    void SetPowerUpWaits(int restartMs, int idleOpenMs, int idleCloseMs);

    // Inspection, for the frame and for tests.
    CaptureSession& Session() { return *session_; }
    QTableView* PacketList() const { return packetList_; }
    QTableView* DetailsList() const { return detailsList_; }
    // The mirror of the packet list's rows, in arrival order.
    ListMirrorModel* PacketModel() const { return packetModel_; }
    // What the packet list shows: those rows with the time column, sorted as asked.
    SortedPacketModel* ShownPackets() const { return packetOrder_; }
    ListMirrorModel* DetailsModel() const { return detailsModel_; }
    CSplitterBar* SplitterBar() const { return splitter_; }
    QProgressBar* ProgressBar() const { return progress_; }
    bool Capturing() const { return capturing_; }
    bool DetailsShown() const { return detailsShown_; }
    bool AdapterChosen() const { return adapterChosen_; }
    int FontStep() const { return fontStep_; }
    const QFont& ListFont() const { return listFont_; }
    const QFont& DetailsFont() const { return detailsFont_; }
    std::int64_t LastDetailsKey() const { return lastDetailsKey_; }
    WindowHandle MessageWindowHandle() const;
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    StatisticsFeed& Statistics() { return statisticsFeed_; }
    // True while the packet list is being filled for the details pane.
    bool RefillRunning() const;
    // The length of one slice of that fill, in milliseconds (for tests).
    void SetRefillSliceMs(int ms);
    // The state line below the lists (hidden when even its compact form does not fit).
    QLabel* StateLine() const { return stateLine_; }
    // Brings the state line up to date at once (it also follows a timer).
    void UpdateStateLine();
    // Takes the mirrored lists up to date at once (the models also poll).
    void SyncLists();

    // The analysis of the kept packets (quillet_view_analysis.cpp).
    // Applies a display filter: the packet list shows the packets it accepts, with the
    // store's numbers, and follows new ones; `text` is what the user typed.
    void ApplyDisplayFilter(std::shared_ptr<const analysis::DisplayFilter> filter,
                            const QString& text);
    // Shows every kept packet again.
    void ClearDisplayFilter();
    // The list of the display filter's packets, and its model; null without a filter.
    QTableView* FilteredList() const { return filteredList_; }
    FilteredPacketModel* FilteredModel() const { return filteredModel_; }
    SortedPacketModel* ShownFiltered() const { return filteredOrder_; }
    FindDialog* FindBox() const;
    DisplayFilterDialog* DisplayFilterBox() const;
    PacketFinder* Finder() const { return finder_; }
    FollowStreamWindow* LastFollowWindow() const;
    ConversationsWindow* LastConversationsWindow() const;
    // The store's number of the selected packet in the list shown.
    std::optional<std::uint32_t> SelectedPacketNumber() const;

    // The order of the lists (quillet_view_list_order.cpp): sorts the packet list and
    // the display filter's list by `column` (the number column ascending: arrival).
    void SortLists(int column, Qt::SortOrder order);
    TimeFormat ListTimeFormat() const { return timeFormat_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Start-up (quillet_view_start_up.cpp): the steps of the first update.
    void SetUpFonts();
    // Hands the session its options and the links to this window; returns the options.
    CaptureOptions ConfigureSession();
    // The lists' fonts and column widths, then what the user arranged at the last run.
    void ArrangeLists();
    void StartStateLine();
    // The message naming the adapter to start with when it is not there (a remembered
    // one is then forgotten); empty when it is there.
    QString CheckStartAdapter(const CaptureOptions& options);
    // Takes the adapter from the command line or the settings without the dialog; false
    // when neither names one.
    bool AdoptConfiguredAdapter(const CaptureOptions& options);
    void OpenStartFile(const CaptureOptions& options, bool adapterMissing);
    // Starts capturing from the configured adapter or, failing one, the chosen one;
    // false when the adapter dialog was left without an adapter.
    bool StartFirstCapture(const CaptureOptions& options, bool adapterMissing);
    // True when the capture library's adapter list can be read and lacks `name`.
    bool AdapterMissing(const std::u16string& name) const;

    // Capture commands (quillet_view_capture.cpp).
    void StartCaptureCommand();
    void StopCaptureCommand();
    void ClearViewCommand();
    void ViewStatistics();
    void SetBufferSizeCommand();
    void SelectAdapterCommand();
    void CaptureToCommand();

    // Options and the filter (quillet_view_options.cpp).
    void ToggleOption(int commandId, bool& flag, std::string_view key);
    void WriteOption(std::string_view key, bool on);
    void PromiscuousModeCommand();
    void ClearViewOnStartCommand();
    void SoundsCommand();
    void DecodeModernCommand();
    void EnableFilterCommand();
    void SetFilterCommand();

    // Files and the end of the program (quillet_view_files.cpp).
    enum class SaveOutcome {
        Saved,
        NotSaved, // cancelled, or the file could not be written (the user was told why)
        Refused,  // nothing to save, or a capture holds its file
    };
    SaveOutcome SavePacketsToCommand();
    // Asks the save question when packets not yet in any file are held, and saves on
    // Yes; false when the user wanted them saved and they were not.
    bool OfferToSave();
    void OpenCaptureFileCommand();
    // Recent Files... (an addition): the last files opened or saved, in a pop-up menu
    // of their paths, newest first; choosing one opens it as Open Capture File does.
    void RecentFilesCommand();
    void OpenRecentFile(const QString& path);
    // Puts a file just opened or saved first in the recent list.
    void NoteRecentFile(const QString& path);
    void ExitCommand();
    void PrepareExit();
    // Writes the window size, the splitter's place and the column widths.
    void RememberLayout();
    void AboutCommand();

    // The panes (quillet_view_panes.cpp).
    void ToggleDetails();
    void ShowDetailsPane();
    void HideDetailsPane();
    // The end of showing the pane, once the packet list is filled.
    void FinishDetailsPane();
    void OnPacketSelectionChanged();
    // Asks for a packet number and selects its row, or says it is not in the list.
    void GoToPacketCommand();
    void SelectLastPacketRow();
    void SelectPacketRow(int row);
    // The list control's row of packet `number`, if the packet list holds it.
    std::optional<int> PacketRowOf(std::uint32_t number) const;
    // The height the lists share (the view's, less the state line's).
    int ListsHeight() const;
    void LayoutLists();
    void FontCommand();
    void ApplyFonts();

    // The state line (quillet_view_state_line.cpp).
    StateFacts CurrentState();
    void FitIndexColumn();

    // Hand-overs and dropped files (quillet_view_hand_over.cpp).
    void RunHandedStarts();
    void OpenHandedFile(const QString& path);
    void CaptureFromHandedAdapter(const QString& adapter);

    // Power, the notification icon and the window messages (quillet_view_power.cpp).
    void PlaceTrayIcon();
    void DrainWindowMessages();

    // The analysis of the kept packets (quillet_view_analysis.cpp).
    void FindCommand();
    void FindAgain(analysis::FindDirection direction);
    void RunFind(const FindQuery& query, analysis::FindDirection direction);
    void OnFound(int row);
    void OnNotFound(const QString& text);
    void DisplayFilterCommand();
    void FollowStreamCommand();
    void ConversationsCommand();
    void OnFilteredSelectionChanged();
    // Picks, once the filter has found it, the packet the details pane showed when
    // the filter was applied.
    void PickShownPacketInFilter();
    // A passing note at the end of the state line.
    void SetStateNote(const QString& note);

    // The order of the lists and the time column (quillet_view_list_order.cpp).
    // Makes the header of `list` sort the lists when clicked.
    void SetUpListOrder(QTableView* list);
    // The time column's format chosen in the menu (kept in the settings).
    void TimeFormatCommand(int commandId);
    // The time column's width for its format, in the list's font.
    void FitTimeColumn(QTableView* list);
    // The row the packet list shows for row `sourceRow` of the mirror (-1: none).
    int ShownRowOf(int sourceRow) const;

    DialogEnvironment DialogEnv() const;
    void SetWaitCursor(bool on);

    ViewEnvironment env_;
    QPointer<CMainFrame> frame_;
    std::shared_ptr<ListControl> packetListCtl_;
    std::shared_ptr<ListControl> detailsListCtl_;
    QTableView* detailsList_ = nullptr;
    QTableView* packetList_ = nullptr;
    ListMirrorModel* packetModel_ = nullptr;
    SortedPacketModel* packetOrder_ = nullptr;
    std::shared_ptr<TimeOrigin> timeOrigin_;
    TimeFormat timeFormat_ = TimeFormat::TimeOfDay;
    ListMirrorModel* detailsModel_ = nullptr;
    QGroupBox* groupFrame_ = nullptr;
    QProgressBar* progress_ = nullptr;

    bool capturing_ = false;
    bool detailsShown_ = false;
    bool promiscuous_ = false;
    bool filterEnabled_ = false;
    bool clearViewOnStart_ = false;
    bool soundsEnabled_ = false;
    bool decodeModern_ = true; // the full decoding level
    bool adapterChosen_ = false;
    // The store holds an opened capture file's packets.
    bool filePackets_ = false;
    // The store may hold captured packets that no file holds yet.
    bool unsavedPackets_ = false;
    QString openedFile_;
    QMenu* recentMenu_ = nullptr;
    bool ignoreSelection_ = false;
    std::int64_t lastDetailsKey_ = -1;
    bool initialised_ = false;
    bool exitPrepared_ = false;

    StatisticsFeed statisticsFeed_;
    std::shared_ptr<UiPoster> poster_;
    std::shared_ptr<UiStatisticsRelay> statisticsRelay_;
    std::unique_ptr<CaptureSession> session_;
    CSplitterBar* splitter_ = nullptr;
    PacketListRefill* refill_ = nullptr;
    QLabel* stateLine_ = nullptr;
    bool stateShown_ = false;
    std::optional<int> splitterPermille_;
    QTimer stateTimer_;
    QFont listFont_;
    QFont detailsFont_;
    int fontStep_ = 0;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<MessageWindow> messageWindow_;
    int waitCursorDepth_ = 0;
    int restartWaitMs_ = 5000;
    int idleOpenWaitMs_ = 1000;
    int idleCloseWaitMs_ = 4000;

    QPointer<FindDialog> findDialog_;
    QPointer<DisplayFilterDialog> displayFilterDialog_;
    QPointer<FollowStreamWindow> followWindow_;
    QPointer<ConversationsWindow> conversationsWindow_;
    PacketFinder* finder_ = nullptr;
    std::optional<FindQuery> lastFind_;
    // The display filter's list, over the packet list while a filter is applied.
    QTableView* filteredList_ = nullptr;
    FilteredPacketModel* filteredModel_ = nullptr;
    SortedPacketModel* filteredOrder_ = nullptr;
    // The packet to pick in the filtered list once the filter reaches it.
    std::optional<std::uint32_t> filterPick_;
    QString stateNote_;
    QTimer stateNoteTimer_;
    std::vector<HandedStart> handedStarts_;
    QTimer handOverTimer_;
    bool handingOver_ = false;
};

} // namespace quillet::ui
