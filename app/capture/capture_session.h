#pragma once

// The capture controller: holds the capture configuration, opens and
// configures the adapter through the capture library, starts and stops the
// capture thread, opens and closes the capture file, owns the packet store and
// checks filter texts for the filter dialog.
//
// Every operation runs on the interface thread. What the capture thread uses
// (the store, the lists, the counters, the flags it reads, its receive buffer,
// the adapter and the capture file) lives in state shared with the thread, so a
// thread that does not end when asked can be let go without anything being
// freed under it.

#include "app/capture/capture_options.h"
#include "app/capture/list_control.h"
#include "app/capture/packet_store.h"
#include "app/capture/session_ports.h"
#include "app/capture/shared_flags.h"
#include "quillutl/capture_library.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct SessionState;
struct CaptureRun;
class CaptureFile;

// What the session reaches outside itself; the view supplies these once.
struct SessionLinks {
    std::shared_ptr<ListControl> packetList;  // four columns (Info: full level)
    std::shared_ptr<ListControl> detailsList; // one column
    std::shared_ptr<StatisticsView> statistics;
    std::shared_ptr<MessagePresenter> messages;
    std::shared_ptr<CommandPoster> commands;
    std::shared_ptr<PacketSoundPlayer> sound;
    std::shared_ptr<PacketObserver> observer; // optional
};

// The progress bar that RefreshList moves while it refills the packet list.
class RefreshProgress {
public:
    virtual ~RefreshProgress() = default;
    virtual void SetRange(std::uint16_t low, std::uint16_t high) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPosition(std::uint32_t position) = 0;
    // Repaints the view so the bar moves during the refill.
    virtual void Repaint() = 0;
};

class CaptureSession {
public:
    static constexpr std::uint32_t kStopWaitMs = 5000;
    static constexpr std::uint32_t kLiveRows = 15;

    // `driverReady` is the application's driver-loaded flag. The filter text
    // is read from `filters` at once.
    CaptureSession(bool driverReady, std::shared_ptr<quillutl::CaptureLibrary> library,
                   std::shared_ptr<FilterStorage> filters);
    virtual ~CaptureSession();

    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // The view's configuration at start-up: the options (with the replacements
    // of 0) and the links; capture to file, list mode, statistics open and
    // capture file reserved become 0. The adapter name and description are
    // taken from the options only when defaultAdapter is set.
    void Configure(const CaptureOptions& options, SessionLinks links);

    bool StartCapture();
    bool StopCapture(); // always true
    bool TestFilter(std::u16string_view text);
    bool StoreFilter(std::u16string_view text); // always true
    std::u16string ReadStoredFilter();
    void SetMaxPackets(std::uint32_t count);
    bool EnablePowerUpNotice(WindowHandle window);
    std::u16string FindDefaultAdapterName();

    // Display operations used by the view.
    // Empties the store and both lists and sets the packet number, the row
    // cursor and the traffic counters to 0.
    void ClearView();
    // Inserts the stored packet's row at `*row` (then + 1) and fills it without
    // changing the traffic counters.
    void AddStoredRow(const PacketEntry& entry, std::uint32_t number, int* row);
    // The details of `entry` into the details list; false for an empty entry.
    bool ShowPacketDetails(const PacketEntry& entry);
    // Rebuilds the packet list (number -1) or the details list (a packet number)
    // for `listMode`.
    bool RefreshList(std::int32_t listMode, std::int64_t number, RefreshProgress* progress);
    // Writes the store to a new capture file, oldest packet first. False when the
    // file is reserved by a capture, cannot be made, or a record or the close fails;
    // then `error` (when given) holds why: an errno value (EACCES, ENOSPC ...), EBUSY
    // for a reserved file.
    bool SavePackets(const std::u16string& path, int* error = nullptr);

    // Configuration and state fields.
    [[nodiscard]] const std::u16string& CaptureFilePath() const;
    void SetCaptureFilePath(std::u16string path);
    [[nodiscard]] std::uint32_t SnapshotLength() const;
    void SetSnapshotLength(std::uint32_t bytes);
    [[nodiscard]] bool DriverReady() const;
    [[nodiscard]] bool FilterEnabled() const;
    void SetFilterEnabled(bool on);
    [[nodiscard]] bool Promiscuous() const;
    void SetPromiscuous(bool on);
    [[nodiscard]] bool ClearViewOnStart() const;
    void SetClearViewOnStart(bool on);
    [[nodiscard]] bool CaptureFileReserved() const;
    void SetCaptureFileReserved(bool on);
    // The fields shared with the capture thread (see shared_flags.h for who
    // reads and writes them).
    [[nodiscard]] SharedFlags& Flags();
    [[nodiscard]] const SharedFlags& Flags() const;
    [[nodiscard]] bool Restarting() const;
    void SetRestarting(bool on);
    [[nodiscard]] bool AdapterOpen() const;
    [[nodiscard]] const std::u16string& AdapterName() const;
    void SetAdapterName(std::u16string name);
    [[nodiscard]] const std::u16string& AdapterDescription() const;
    void SetAdapterDescription(std::u16string description);
    [[nodiscard]] const std::u16string& FilterText() const;
    [[nodiscard]] std::uint32_t MaxPacketsInMemory() const;
    [[nodiscard]] bool Capturing() const;

    // The capture counters and the store, shared with the capture thread.
    [[nodiscard]] std::uint32_t PacketNumber() const;
    // The next packet's number, for packets put into the store by the caller (a
    // capture file opened in the window). Only while no capture runs.
    void SetPacketNumber(std::uint32_t number);
    [[nodiscard]] std::uint32_t RowCursor() const;
    void SetRowCursor(std::uint32_t row);
    [[nodiscard]] std::uint32_t BytesWritten() const;
    // A copy of the program's traffic counters (decode's TrafficCounters()).
    [[nodiscard]] PacketCounts TrafficCounts() const;
    // What the running capture has lost so far, or what the last capture had
    // lost when it stopped; nullopt before the first capture and when the
    // library cannot tell. Interface thread.
    [[nodiscard]] std::optional<quillutl::PacketStats> DropCounts();
    [[nodiscard]] PacketStore& Store();
    [[nodiscard]] const SessionLinks& Links() const;

    // True from a successful StartCapture until the capture thread ends: by
    // StopCapture, or by itself after a failed read, a failed capture file
    // write or a power-up notice (the session still says Capturing then).
    [[nodiscard]] bool CaptureThreadRunning() const;

    // True once the last stopped capture thread has really ended (false while
    // a thread that was let go is still running).
    [[nodiscard]] bool CaptureThreadEnded() const;

    // Makes the next StartCapture fail at creating its thread (tests only).
    void FailThreadCreationForTesting(bool fail) { threadFactoryFails_ = fail; }
    // Shortens the wait for the capture thread in StopCapture (tests only).
    void SetStopWaitForTesting(std::uint32_t milliseconds) { stopWaitMs_ = milliseconds; }

private:
    struct Run;

    void CloseAdapterAndFail(std::u16string_view message);
    void Show(std::u16string_view message);
    // Waits for the capture thread to end, up to kStopWaitMs, or lets it go.
    void EndThread();

    std::shared_ptr<SessionState> state_;
    std::shared_ptr<FilterStorage> filters_;
    std::shared_ptr<std::vector<std::uint8_t>> buffer_; // the receive buffer
    SessionLinks links_;
    std::shared_ptr<Run> run_;                     // the running capture thread
    std::shared_ptr<CaptureRun> lastRunAbandoned_; // a thread that was let go
    std::shared_ptr<CaptureFile> file_;
    quillutl::AdapterHandle adapter_ = nullptr;
    std::optional<quillutl::PacketStats> drops_; // as last read from the adapter
    std::uint32_t adapterMaxFrame_ = 0;          // the open adapter's longest frame
    std::u16string captureFilePath_;
    std::u16string adapterName_;
    std::u16string adapterDescription_;
    std::u16string filterText_;
    bool driverReady_ = false;
    std::uint32_t snapshotLength_ = 0;
    std::uint32_t driverBufferBytes_ = 0;
    std::uint32_t maxPacketsInMem_ = 0;
    bool promiscuous_ = false;
    bool filterEnabled_ = false;
    bool clearViewOnStart_ = true;
    bool captureFileReserved_ = false;
    bool restarting_ = false;
    bool capturing_ = false;
    bool threadFactoryFails_ = false;
    std::uint32_t stopWaitMs_ = kStopWaitMs;
    WindowHandle powerUpWindow_ = 0;
};

} // namespace quillet
