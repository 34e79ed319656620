#include "app/capture/capture_session.h"

#include "abi/control_codes.h"
#include "app/capture/capture_messages.h"
#include "app/capture/capture_run.h"
#include "app/capture/list_row_writer.h"
#include "app/capture/text_convert.h"
#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "platform/kernel/event.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quillet {
namespace {

constexpr std::uint32_t kInitialSnapshotLength = 1024;
// How often a stopping session sets the driver's read event again.
constexpr auto kReadNudgeInterval = std::chrono::milliseconds(20);
constexpr std::uint32_t kInitialStoreLimit = 100;

// The capture thread's entry: runs the body, then records the end so that the
// session can tell a finished thread from one it has to let go.
void CaptureThreadEntry(std::shared_ptr<CaptureRun> run) {
    const std::int32_t result = RunCaptureThread(*run);
    bool closeAdapter = false;
    {
        std::lock_guard lock(run->endMutex);
        run->result = result;
        run->ended = true;
        closeAdapter = run->closeAdapterAtEnd;
    }
    run->endChanged.notify_all();
    if (closeAdapter)
        run->state->library->PacketCloseAdapter(run->adapter);
}

} // namespace

struct CaptureSession::Run {
    std::shared_ptr<CaptureRun> run;
    std::thread thread;
};

CaptureSession::CaptureSession(bool driverReady, std::shared_ptr<quillutl::CaptureLibrary> library,
                               std::shared_ptr<FilterStorage> filters)
    : state_(std::make_shared<SessionState>(std::move(library))), filters_(std::move(filters)),
      buffer_(std::make_shared<std::vector<std::uint8_t>>(quillutl::kReceiveBufferBytes)),
      driverReady_(driverReady), snapshotLength_(kInitialSnapshotLength) {
    state_->store.SetLimit(kInitialStoreLimit);
    if (filters_)
        filterText_ = filters_->ReadFilterExpression();
}

CaptureSession::~CaptureSession() {
    if (run_) {
        run_->run->stop->Set();
        EndThread();
    }
    if (file_)
        file_->Close();
    if (adapter_ != nullptr)
        state_->library->PacketCloseAdapter(adapter_);
}

void CaptureSession::Configure(const CaptureOptions& options, SessionLinks links) {
    maxPacketsInMem_ = options.maxPacketsInMem == 0 ? 1000 : options.maxPacketsInMem;
    state_->store.SetLimit(maxPacketsInMem_);
    snapshotLength_ = options.maxPacketSize == 0 ? 1536 : options.maxPacketSize;
    driverBufferBytes_ = options.driverBufferBytes == 0 ? quillutl::kCaptureDriverBufferBytes
                                                        : options.driverBufferBytes;
    state_->flags.maxCaptureFileSize.store(
        options.maxLogFileSizeKb == 0 ? 40960 : options.maxLogFileSizeKb * 1024);
    promiscuous_ = options.promiscuous;
    filterEnabled_ = options.filterEnabled;
    clearViewOnStart_ = options.clearViewOnStart;
    state_->flags.soundsEnabled.store(options.soundsEnabled);
    state_->flags.decodeLevel.store(options.decodeLevel);
    state_->flags.decodeRows.store(options.decodeRows);
    state_->flags.captureToFile.store(false);
    state_->flags.listMode.store(0);
    state_->flags.statisticsOpen.store(false);
    captureFileReserved_ = false;
    links_ = std::move(links);
    if (options.defaultAdapter) {
        adapterName_ = options.adapterName;
        adapterDescription_ = options.adapterDescription;
    }
}

void CaptureSession::Show(std::u16string_view message) {
    if (links_.messages)
        links_.messages->ShowMessage(message);
}

void CaptureSession::CloseAdapterAndFail(std::u16string_view message) {
    state_->library->PacketCloseAdapter(adapter_);
    adapter_ = nullptr;
    if (!message.empty())
        Show(message);
}

std::u16string CaptureSession::FindDefaultAdapterName() {
    std::vector<char16_t> names(quillutl::kAdapterNamesCharacters, u'\0');
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    if (!state_->library->PacketGetAdapterNames(names.data(), &size)) {
        Show(capture_text::kAdapterList);
        return {};
    }
    // Entries are NUL-terminated and an empty entry ends the list; an entry
    // that runs to the end of the buffer without its NUL is not a whole entry.
    std::u16string last;
    std::size_t i = 0;
    while (i < names.size() && names[i] != u'\0') {
        const auto end =
            std::find(names.begin() + static_cast<std::ptrdiff_t>(i), names.end(), u'\0');
        if (end == names.end())
            break;
        last.assign(names.begin() + static_cast<std::ptrdiff_t>(i), end);
        i = static_cast<std::size_t>(end - names.begin()) + 1;
    }
    return last;
}

bool CaptureSession::StartCapture() {
    if (!driverReady_)
        return false;
    // A second start while a capture runs would orphan the running thread;
    // the running capture simply goes on.
    if (capturing_ || run_)
        return false;
    if (state_->flags.captureToFile.load() && captureFilePath_.empty()) {
        Show(capture_text::kSelectLogFile);
        return false;
    }
    if (adapterName_.empty()) {
        adapterName_ = FindDefaultAdapterName();
        if (adapterName_.empty()) {
            Show(capture_text::kAdapterName);
            return false;
        }
    }
    quillutl::CaptureLibrary& lib = *state_->library;
    if (!lib.PacketCheckLoadState(adapterName_))
        return false;
    SetLastErrorText({});
    adapter_ = lib.PacketOpenAdapter(adapterName_);
    if (adapter_ == nullptr) {
        Show(capture_text::WithReason(capture_text::AdapterOpenError(adapterDescription_),
                                      GetLastErrorText()));
        return false;
    }
    lib.PacketSetMaxLookahead(adapter_);
    adapterMaxFrame_ = lib.PacketGetMaxFrameLength(adapter_);
    drops_.reset();
    const std::uint32_t mode =
        promiscuous_ ? quillutl::kHwFilterPromiscuous : quillutl::kHwFilterAllLocal;
    if (!lib.PacketSetHwFilter(adapter_, mode)) {
        CloseAdapterAndFail(promiscuous_ ? capture_text::kPromiscuousRefused
                                         : capture_text::kUnableToSetMode);
        return false;
    }

    // A thread that was let go may still hold the old buffer; it keeps that one.
    if (buffer_.use_count() > 1)
        buffer_ = std::make_shared<std::vector<std::uint8_t>>(quillutl::kReceiveBufferBytes);
    std::fill(buffer_->begin(), buffer_->end(), std::uint8_t{0});
    quillutl::PacketReceiveRequest request;
    request.buffer = buffer_->data();
    request.length = quillutl::kReceiveBufferBytes;

    lib.PacketSetReadTimeout(adapter_, quillutl::kCaptureReadTimeoutMs);
    lib.PacketSetBuff(adapter_, driverBufferBytes_);
    lib.PacketSetNumWrites(adapter_, quillutl::kCaptureNumWrites);

    if (filterEnabled_) {
        if (filterText_.empty()) {
            CloseAdapterAndFail(capture_text::kFilterNotSet);
            return false;
        }
        std::string text = ToAnsi(filterText_);
        char message[quillutl::kFilterMessageBytes] = {};
        std::uint32_t errorWord = quillutl::kFilterErrorPreset;
        if (!lib.PacketSetBpfText(adapter_, adapterName_, text.c_str(), snapshotLength_,
                                  quillutl::kBpfModeInstall, std::span<char>(message),
                                  &errorWord)) {
            CloseAdapterAndFail(capture_text::FilterErrorText(
                errorWord, std::string_view(message, sizeof message)));
            return false;
        }
    }

    if (state_->flags.captureToFile.load() && !restarting_) {
        if (file_)
            file_->Close();
        // Whole frames come in unless an installed filter cuts them.
        const std::uint32_t longest = std::max(adapterMaxFrame_, kCaptureFileDefaultSnapshot);
        file_ =
            CaptureFile::Open(ToUtf8(captureFilePath_),
                              CaptureFileSnapshotLength(
                                  filterText_.empty(), snapshotLength_,
                                  filterEnabled_ ? std::min(snapshotLength_, longest) : longest));
        if (!file_) {
            CloseAdapterAndFail(capture_text::kUnableToOpenFile);
            return false;
        }
        state_->bytesWritten.store(kCaptureFileHeaderSize);
    }

    if (clearViewOnStart_ && !restarting_)
        ClearView();

    // Tidy the end of the packet list: rows with an empty column go.
    if (ListControl* list = links_.packetList.get()) {
        for (int row = list->RowCount() - 1; row >= 0; --row) {
            if (!list->Text(row, 0).empty() && !list->Text(row, 1).empty() &&
                !list->Text(row, 2).empty())
                break;
            list->DeleteRow(row);
        }
    }

    auto run = std::make_shared<CaptureRun>();
    run->state = state_;
    run->links = links_;
    run->file = file_;
    run->adapter = adapter_;
    run->buffer = buffer_;
    run->request = request;
    run->stop = Event::Create(true, false);
    if (!run->stop) {
        CloseAdapterAndFail(capture_text::kNoCaptureThread);
        return false;
    }
    auto holder = std::make_shared<Run>();
    holder->run = run;
    try {
        if (threadFactoryFails_)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        holder->thread = std::thread(CaptureThreadEntry, run);
    } catch (const std::system_error&) {
        CloseAdapterAndFail(capture_text::kNoCaptureThread);
        return false;
    }
    run_ = std::move(holder);
    capturing_ = true;
    return true;
}

void CaptureSession::EndThread() {
    if (!run_)
        return;
    CaptureRun& run = *run_->run;
    bool ended = false;
    // The thread sees the stop event between two reads, and a read waits for
    // records up to the read timeout. Setting the driver's read event makes a
    // waiting read return at once; it is set again now and then, since a read
    // that starts after a setting clears it first. (Through the driver host
    // the client holds an event of that name for the reads of its mapped ring.)
    const std::uint32_t lastError = GetLastError(); // the look-up's own error is nobody's
    const EventHandle readEvent = Event::Open(driver::kReadEventName);
    SetLastError(lastError);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs_);
    {
        std::unique_lock lock(run.endMutex);
        for (;;) {
            if (readEvent)
                readEvent->Set();
            const auto now = std::chrono::steady_clock::now();
            ended = run.endChanged.wait_for(
                lock,
                std::min<std::chrono::steady_clock::duration>(deadline - now, kReadNudgeInterval),
                [&] { return run.ended; });
            if (ended || std::chrono::steady_clock::now() >= deadline)
                break;
        }
        if (!ended) {
            // The thread is stuck (in a read, a sound, a file write). It cannot be
            // killed safely, so it is let go: it owns what it still touches and
            // closes its adapter itself when it ends.
            run.abandoned.store(true, std::memory_order_release);
            run.closeAdapterAtEnd = true;
        }
    }
    if (ended) {
        run_->thread.join();
    } else {
        run_->thread.detach();
        lastRunAbandoned_ = run_->run;
        adapter_ = nullptr; // handed to the thread
    }
    run_.reset();
}

bool CaptureSession::StopCapture() {
    if (run_) {
        run_->run->stop->Set();
        EndThread();
    }
    if (state_->flags.captureToFile.load() && !restarting_) {
        if (file_) {
            file_->Close();
            file_.reset();
        }
        captureFilePath_.clear();
        state_->flags.captureToFile.store(false);
    }
    captureFileReserved_ = false;
    if (adapter_ != nullptr) {
        (void)DropCounts(); // the last word on what this capture lost
        state_->library->PacketCloseAdapter(adapter_);
    }
    adapter_ = nullptr;
    capturing_ = false;
    return true;
}

std::optional<quillutl::PacketStats> CaptureSession::DropCounts() {
    if (adapter_ != nullptr) {
        quillutl::PacketStats stats;
        if (state_->library->PacketGetStats(adapter_, &stats))
            drops_ = stats;
    }
    return drops_;
}

bool CaptureSession::TestFilter(std::u16string_view text) {
    if (!driverReady_)
        return false;
    if (adapterName_.empty()) {
        adapterName_ = FindDefaultAdapterName();
        if (adapterName_.empty())
            return false;
    }
    // The test uses an adapter of its own for the time of the call, so a
    // running capture's adapter is never touched.
    quillutl::CaptureLibrary& lib = *state_->library;
    quillutl::AdapterHandle adapter = lib.PacketOpenAdapter(adapterName_);
    if (adapter == nullptr)
        return false;
    if (text.empty()) {
        lib.PacketCloseAdapter(adapter);
        return false;
    }
    std::string ansi = ToAnsi(text);
    char message[quillutl::kFilterMessageBytes] = {};
    std::uint32_t errorWord = quillutl::kFilterErrorPreset;
    const bool ok =
        lib.PacketSetBpfText(adapter, adapterName_, ansi.c_str(), 0, quillutl::kBpfModeTestOnly,
                             std::span<char>(message), &errorWord);
    lib.PacketCloseAdapter(adapter);
    if (!ok) {
        const std::u16string error =
            capture_text::FilterErrorText(errorWord, std::string_view(message, sizeof message));
        if (!error.empty())
            Show(error);
        return false;
    }
    return true;
}

bool CaptureSession::StoreFilter(std::u16string_view text) {
    filterText_ = text;
    if (filters_)
        filters_->WriteFilterExpression(filterText_);
    return true;
}

std::u16string CaptureSession::ReadStoredFilter() {
    filterText_ = filters_ ? filters_->ReadFilterExpression() : std::u16string();
    return filterText_;
}

void CaptureSession::SetMaxPackets(std::uint32_t count) {
    maxPacketsInMem_ = count;
    state_->store.SetLimit(count);
}

bool CaptureSession::EnablePowerUpNotice(WindowHandle window) {
    powerUpWindow_ = window;
    return state_->library->PacketEnablePowerUp(adapter_, &powerUpWindow_);
}

void CaptureSession::ClearView() {
    state_->store.RemoveAllPackets();
    if (links_.packetList)
        links_.packetList->DeleteAllRows();
    if (links_.detailsList)
        links_.detailsList->DeleteAllRows();
    state_->packetNumber.store(0);
    state_->rowCursor.store(0);
    TrafficCounters().Reset();
}

void CaptureSession::AddStoredRow(const PacketEntry& entry, std::uint32_t number, int* row) {
    if (!links_.packetList || row == nullptr)
        return;
    const int at = links_.packetList->InsertRow(*row, DecimalText(number));
    *row += 1;
    // A re-created row is not counted again: no counters are passed.
    ListRowWriter writer(links_.packetList.get(), at);
    FormatPacketRowFromRecord(ByteView(entry.Bytes()), writer, nullptr,
                              state_->flags.decodeLevel.load());
}

bool CaptureSession::ShowPacketDetails(const PacketEntry& entry) {
    if (entry.Empty())
        return false;
    DetailLines lines;
    FormatPacketDetails(ByteView(entry.Bytes()), lines, state_->flags.decodeLevel.load());
    if (links_.detailsList) {
        for (const std::string& line : lines)
            links_.detailsList->InsertRow(links_.detailsList->RowCount(), FromAnsi(line));
    }
    return true;
}

bool CaptureSession::RefreshList(std::int32_t listMode, std::int64_t number,
                                 RefreshProgress* progress) {
    const std::int32_t previous = state_->flags.listMode.exchange(listMode);
    ListControl* list = links_.packetList.get();
    if (listMode != 0 && number == -1) {
        if (list != nullptr)
            list->DeleteAllRows();
        const std::uint32_t n = state_->packetNumber.load();
        const std::uint32_t first = n > maxPacketsInMem_ ? n - maxPacketsInMem_ : 0;
        const std::uint32_t last = n;
        if (last > first && progress != nullptr) {
            const std::uint32_t high = last - 1 == 0 ? 1 : last - 1;
            progress->SetRange(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(high));
            progress->SetStep(1);
            progress->SetPosition(0);
        }
        state_->flags.listBusy.store(true);
        int row = 0;
        std::uint32_t pause = 0;
        for (std::uint64_t k = first; k <= last; ++k) {
            if (++pause % 14 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (auto entry = state_->store.FindPacket(static_cast<std::uint32_t>(k)))
                AddStoredRow(*entry, static_cast<std::uint32_t>(k), &row);
            if (progress != nullptr) {
                progress->Repaint();
                progress->SetPosition(static_cast<std::uint32_t>(k));
            }
        }
        state_->flags.listBusy.store(false);
        return true;
    }
    if (listMode != 0) {
        const auto entry = number >= 0 && number <= static_cast<std::int64_t>(UINT32_MAX)
                               ? state_->store.FindPacket(static_cast<std::uint32_t>(number))
                               : std::nullopt;
        if (links_.detailsList)
            links_.detailsList->DeleteAllRows();
        return ShowPacketDetails(entry ? *entry : PacketEntry());
    }
    if (previous == 0)
        return true;
    if (list != nullptr)
        list->DeleteAllRows();
    const std::uint32_t n = state_->packetNumber.load();
    std::uint32_t first = 0;
    std::uint32_t last = n;
    if (n > 14) {
        first = n - 15;
        last = n - 1;
    }
    int row = 0;
    for (std::uint64_t k = first; k <= last; ++k) {
        if (auto entry = state_->store.FindPacket(static_cast<std::uint32_t>(k)))
            AddStoredRow(*entry, static_cast<std::uint32_t>(k), &row);
    }
    state_->rowCursor.store(row <= 14 ? static_cast<std::uint32_t>(row) : 0);
    return true;
}

bool CaptureSession::SavePackets(const std::u16string& path, int* error) {
    auto fail = [error](int code) {
        if (error != nullptr)
            *error = code;
        return false;
    };
    if (captureFileReserved_)
        return fail(EBUSY);
    // One consistent copy: the capture thread may add while the file is written.
    const auto packets = state_->store.Packets();
    std::uint32_t longest = 0;
    for (const auto& [number, entry] : packets)
        longest = std::max(longest, static_cast<std::uint32_t>(entry.Captured().size()));
    // The file's link type is the kept packets' (the oldest one's: a store
    // holds one kind unless it was filled from a file of several).
    const LinkKind link =
        packets.empty() ? LinkKind::Ethernet : packets.back().second.Header().link;
    auto file = CaptureFile::Open(
        ToUtf8(path), CaptureFileSnapshotLength(filterText_.empty(), snapshotLength_, longest),
        link);
    if (!file)
        return fail(errno != 0 ? errno : EIO);
    // A record that cannot be written (a full disk) does not stop the others, but the
    // save then failed: the file does not hold every packet.
    int firstError = 0;
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
        const PacketEntry& entry = it->second;
        const std::span<const std::uint8_t> captured = entry.Captured();
        CaptureRecordHeader header = entry.Header();
        header.capturedLength = static_cast<std::uint32_t>(captured.size());
        if (!file->Append(header, captured, false) && firstError == 0)
            firstError = errno != 0 ? errno : EIO;
    }
    if (!file->Close() && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
    if (firstError != 0)
        return fail(firstError);
    return true;
}

// Fields ---------------------------------------------------------------------

const std::u16string& CaptureSession::CaptureFilePath() const {
    return captureFilePath_;
}
void CaptureSession::SetCaptureFilePath(std::u16string path) {
    captureFilePath_ = std::move(path);
}
std::uint32_t CaptureSession::SnapshotLength() const {
    return snapshotLength_;
}
void CaptureSession::SetSnapshotLength(std::uint32_t bytes) {
    snapshotLength_ = bytes;
}
bool CaptureSession::DriverReady() const {
    return driverReady_;
}
bool CaptureSession::FilterEnabled() const {
    return filterEnabled_;
}
void CaptureSession::SetFilterEnabled(bool on) {
    filterEnabled_ = on;
}
bool CaptureSession::Promiscuous() const {
    return promiscuous_;
}
void CaptureSession::SetPromiscuous(bool on) {
    promiscuous_ = on;
}
bool CaptureSession::ClearViewOnStart() const {
    return clearViewOnStart_;
}
void CaptureSession::SetClearViewOnStart(bool on) {
    clearViewOnStart_ = on;
}
bool CaptureSession::CaptureFileReserved() const {
    return captureFileReserved_;
}
void CaptureSession::SetCaptureFileReserved(bool on) {
    captureFileReserved_ = on;
}

SharedFlags& CaptureSession::Flags() {
    return state_->flags;
}
const SharedFlags& CaptureSession::Flags() const {
    return state_->flags;
}
bool CaptureSession::Restarting() const {
    return restarting_;
}
void CaptureSession::SetRestarting(bool on) {
    restarting_ = on;
}
bool CaptureSession::AdapterOpen() const {
    return adapter_ != nullptr;
}
const std::u16string& CaptureSession::AdapterName() const {
    return adapterName_;
}
void CaptureSession::SetAdapterName(std::u16string name) {
    adapterName_ = std::move(name);
}
const std::u16string& CaptureSession::AdapterDescription() const {
    return adapterDescription_;
}
void CaptureSession::SetAdapterDescription(std::u16string description) {
    adapterDescription_ = std::move(description);
}
const std::u16string& CaptureSession::FilterText() const {
    return filterText_;
}
std::uint32_t CaptureSession::MaxPacketsInMemory() const {
    return maxPacketsInMem_;
}
bool CaptureSession::Capturing() const {
    return capturing_;
}
void CaptureSession::SetPacketNumber(std::uint32_t number) {
    if (!capturing_)
        state_->packetNumber.store(number);
}

std::uint32_t CaptureSession::PacketNumber() const {
    return state_->packetNumber.load();
}
std::uint32_t CaptureSession::RowCursor() const {
    return state_->rowCursor.load();
}
void CaptureSession::SetRowCursor(std::uint32_t row) {
    state_->rowCursor.store(row);
}
std::uint32_t CaptureSession::BytesWritten() const {
    return state_->bytesWritten.load();
}
PacketCounts CaptureSession::TrafficCounts() const {
    return TrafficCounters().Snapshot();
}
PacketStore& CaptureSession::Store() {
    return state_->store;
}
const SessionLinks& CaptureSession::Links() const {
    return links_;
}

bool CaptureSession::CaptureThreadRunning() const {
    if (!run_)
        return false;
    std::lock_guard lock(run_->run->endMutex);
    return !run_->run->ended;
}

bool CaptureSession::CaptureThreadEnded() const {
    if (run_)
        return false;
    if (!lastRunAbandoned_)
        return true;
    std::lock_guard lock(lastRunAbandoned_->endMutex);
    return lastRunAbandoned_->ended;
}

} // namespace quillet
