#include "cli/live_run.h"

#include "app/capture/capture_messages.h"
#include "app/capture/capture_session.h"
#include "app/capture/text_convert.h"
#include "app/decode/detail_lines.h"
#include "app/decode/format_packet_details.h"
#include "capfile/capture_file_errors.h"
#include "cli/capture_summary.h"
#include "cli/interrupt_scope.h"
#include "cli/private_driver_folders.h"
#include "cli/row_output.h"
#include "cli/statistics_tree.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/ndis/stream_miniport.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillet::cli {
namespace {

constexpr std::uint32_t kDefaultMaxPackets = 1000;
// With -s but no filter the snapshot length still has to reach the driver,
// which cuts frames only as an installed filter's result: this text accepts
// every frame.
constexpr char16_t kAcceptEveryFrame[] = u"greater 0";

// How long the end of a stream may wait for the capture thread to take the
// frames still in the driver's ring (it reads them within a read timeout).
constexpr auto kStreamDrainPatience = std::chrono::seconds(3);

class StderrMessages final : public MessagePresenter {
public:
    explicit StderrMessages(std::optional<std::string> captureFile)
        : captureFile_(std::move(captureFile)) {}
    void ShowMessage(std::u16string_view text) override {
        // A failed capture file write tells it on the capture thread right
        // after the write, so errno still holds the system's reason.
        const int reason = errno;
        std::lock_guard lock(mutex_);
        if (text == capture_text::kUnableToOpenFile && captureFile_ && reason != 0)
            std::fprintf(stderr, "quillet-cli: %s: %s: %s\n", ToUtf8(text).c_str(),
                         captureFile_->c_str(), std::strerror(reason));
        else
            std::fprintf(stderr, "quillet-cli: %s\n", ToUtf8(text).c_str());
    }

private:
    std::mutex mutex_;
    std::optional<std::string> captureFile_;
};

class StopRequests final : public CommandPoster {
public:
    void PostCommand(std::uint32_t command) override {
        if (command == kCommandStopCapture)
            requested = true;
    }
    std::atomic<bool> requested{false};
};

// Prints every packet as the capture thread hands it over. The rows collect
// in a buffer that the waiting loop writes out every few milliseconds (and the
// capture thread when it is full), so a busy capture costs no write per packet
// and a quiet one still shows its rows at once. The buffer's text is taken out
// under the rows' lock and written outside it: the capture thread never waits
// for a write to go on with its next row. Writes keep their order under a lock
// of their own, always taken before the rows' lock.
class RowPrinter final : public PacketObserver {
public:
    // `rows` false: the packets are counted, nothing is printed (-w -).
    RowPrinter(std::FILE* out, bool rows, bool details, DecodeLevel level,
               std::optional<std::uint32_t> count)
        : out_(out), output_(out, false), rows_(rows), details_(details), level_(level),
          count_(count) {}

    bool PacketHandled(std::uint32_t number, std::span<const std::uint8_t> record,
                       const ListRow& row) override {
        bool carryOn = true;
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            if (!rows_)
                return Counted();
            output_.AppendNumber(number);
            output_.Append('\t');
            output_.AppendAnsi(row[1]);
            output_.Append('\t');
            output_.AppendAnsi(row[2]);
            if (level_ == DecodeLevel::Full) {
                output_.Append('\t');
                output_.AppendAnsi(row[3]);
            }
            output_.Append('\n');
            if (details_) {
                lines_.Clear();
                FormatPacketDetails(ByteView(record), lines_, level_);
                for (const std::string& line : lines_) {
                    output_.Append('\t');
                    output_.Line(line);
                }
            }
            carryOn = Counted();
            full = output_.Full();
        }
        if (full)
            Flush();
        return carryOn;
    }
    bool Flush() {
        std::lock_guard write(writeMutex_);
        {
            std::lock_guard lock(mutex_);
            output_.TakeText(writing_);
        }
        if (!writing_.empty() &&
            std::fwrite(writing_.data(), 1, writing_.size(), out_) != writing_.size())
            writeFailed_ = true;
        if (std::fflush(out_) != 0)
            writeFailed_ = true;
        return !writeFailed_;
    }
    [[nodiscard]] std::uint64_t Handled() const { return handled_.load(); }
    std::atomic<bool> done{false};

private:
    // With mutex_ held.
    bool Counted() {
        handled_.fetch_add(1);
        const std::uint32_t seen = ++printed_;
        if (count_ && seen >= *count_) {
            done = true;
            return false;
        }
        return true;
    }

    std::mutex writeMutex_; // taken before mutex_
    std::string writing_;   // with writeMutex_ held
    bool writeFailed_ = false;
    std::FILE* out_;
    std::mutex mutex_;
    OutputBuffer output_;
    std::atomic<std::uint64_t> handled_{0};
    bool rows_;
    bool details_;
    DecodeLevel level_;
    DetailLines lines_; // the storage of every packet's listing
    std::optional<std::uint32_t> count_;
    std::uint32_t printed_ = 0;
};

// The process's capture library, shared without being owned.
std::shared_ptr<quillutl::CaptureLibrary> ProcessLibrary() {
    return std::shared_ptr<quillutl::CaptureLibrary>(&quillutl::Library(),
                                                     [](quillutl::CaptureLibrary*) {});
}

// Activates the driver; false after telling why.
bool Activate(quillutl::CaptureLibrary& library, bool& loaded, std::FILE* err) {
    SetLastErrorText({});
    RegisterDriver();
    if (ActivateDriver(library, loaded)) {
        if (loaded)
            return true;
        // Active, and not reachable from here: another program of this user
        // runs it in its own process (no driver host serves them both).
        std::fprintf(err,
                     "quillet-cli: the capture driver is in use by another program "
                     "(error %u); end it, or let the driver host serve both\n",
                     library.PacketGetLastError());
        ReleaseDriver(library, loaded);
        return false;
    }
    const std::string reason = GetLastErrorText();
    if (!reason.empty())
        std::fprintf(err, "quillet-cli: %s\n", reason.c_str());
    else
        std::fprintf(err, "quillet-cli: the capture driver could not be loaded (error %u)\n",
                     library.PacketGetLastError());
    return false;
}

// "-" and FIFOs are capture streams: the NDIS layer makes them the stream
// adapter, which the driver lists once it starts.
bool IsStreamInput(const std::string& adapter) {
    if (adapter == "-")
        return true;
    struct stat st {};
    return ::stat(adapter.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Creates the capture file the way the session will, to tell the system's
// reason when it cannot be. True when it can (or it is standard output).
bool CheckCaptureFile(const std::string& path, std::FILE* err) {
    if (path == "-")
        return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(err, "quillet-cli: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

int ListAdapters(std::FILE* out, std::FILE* err) {
    quillutl::CaptureLibrary& library = quillutl::Library();
    bool loaded = false;
    if (!Activate(library, loaded, err))
        return 1;
    std::vector<char16_t> names(quillutl::kAdapterNamesCharacters, u'\0');
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    int status = 0;
    if (!library.PacketGetAdapterNames(names.data(), &size)) {
        std::fprintf(err, "quillet-cli: %s\n", ToUtf8(capture_text::kAdapterList).c_str());
        status = 1;
    } else {
        std::size_t i = 0;
        while (i < names.size() && names[i] != u'\0') {
            std::size_t end = i;
            while (end < names.size() && names[end] != u'\0')
                ++end;
            if (end == names.size())
                break; // no terminator: not a whole entry
            std::fprintf(out, "%s\n",
                         ToUtf8(std::u16string_view(names.data() + i, end - i)).c_str());
            i = end + 1;
        }
    }
    ReleaseDriver(library, loaded);
    return std::fflush(out) == 0 ? status : 1;
}

int RunLive(const CliOptions& o, const std::optional<std::string>& filterText, std::FILE* out,
            std::FILE* err) {
    const bool stream = IsStreamInput(o.adapter);
    std::string adapter = o.adapter;
    std::optional<PrivateDriverFolders> ownDriver;
    if (stream) {
        ownDriver.emplace();
        // The layer reads the environment when it starts, which the driver's
        // activation does. The stream is this process's own input, so the
        // driver runs here, not in the machine's driver host.
        ::setenv("QUILLET_STREAM_INPUT", o.adapter.c_str(), 1);
        ::setenv("QUILLET_DEVHOST", "off", 1);
        adapter = std::string(kStreamAdapterName);
    }
    if (o.writeFile && !CheckCaptureFile(*o.writeFile, err))
        return 1;
    // Until the summary is out: a ^C while the capture is set up ends it as
    // soon as it runs.
    InterruptScope interrupts(true);
    auto library = ProcessLibrary();
    bool loaded = false;
    if (!Activate(*library, loaded, err))
        return 1;

    auto messages = std::make_shared<StderrMessages>(o.writeFile);
    auto stops = std::make_shared<StopRequests>();
    auto printer = std::make_shared<RowPrinter>(out, !o.writesToStandardOutput(), o.details,
                                                o.decode, o.count);
    SessionLinks links;
    links.packetList = std::make_shared<ListControl>(kListColumnsMax);
    links.detailsList = std::make_shared<ListControl>(1);
    links.messages = messages;
    links.commands = stops;
    links.observer = printer;

    CaptureOptions options;
    options.maxPacketsInMem = kDefaultMaxPackets;
    options.maxPacketSize = SnapshotLength(o);
    options.promiscuous = o.promiscuous;
    options.clearViewOnStart = true;
    options.soundsEnabled = false;
    options.defaultAdapter = true;
    options.adapterName = FromUtf8(adapter);
    options.adapterDescription = options.adapterName;
    options.decodeLevel = o.decode;

    int status = 0;
    CaptureCounts counts;
    bool captured = false;
    {
        CaptureSession session(loaded, library, std::make_shared<MemoryFilterStorage>());
        session.Configure(options, links);

        std::u16string text;
        if (filterText)
            text = FromAnsi(*filterText);
        else if (o.snapshot)
            text = kAcceptEveryFrame;
        // The session turns an adapter the library does not list away without
        // a word, since the window only offers listed ones, and so does the
        // filter test with an adapter that cannot be opened (Start Capture says
        // why it could not open one); a typed name needs the reason said, and
        // that is a failed capture, not a refused filter.
        if (!library->PacketCheckLoadState(options.adapterName)) {
            std::fprintf(err, "quillet-cli: %s: no such adapter (--list-adapters lists them)\n",
                         o.adapter.c_str());
            ReleaseDriver(*library, loaded);
            return 1;
        }
        if (!text.empty()) {
            if (quillutl::AdapterHandle probe = library->PacketOpenAdapter(options.adapterName)) {
                library->PacketCloseAdapter(probe);
            } else {
                const std::string reason = GetLastErrorText();
                std::fprintf(
                    err, "quillet-cli: %s: the adapter cannot be opened (%s)\n", o.adapter.c_str(),
                    reason.empty()
                        ? ("error " + std::to_string(library->PacketGetLastError())).c_str()
                        : reason.c_str());
                ReleaseDriver(*library, loaded);
                return 1;
            }
            // As the filter dialog does: test it on the adapter, then keep it.
            if (!session.TestFilter(text)) {
                ReleaseDriver(*library, loaded);
                return 2;
            }
            session.StoreFilter(text);
            session.SetFilterEnabled(true);
        }
        if (o.writeFile) {
            session.SetCaptureFilePath(FromUtf8(*o.writeFile));
            session.SetCaptureToFile(true);
            session.SetCaptureFileReserved(true);
            session.SetMaxCaptureFileSize(0xFFFFFFFFu); // no size limit here
        }

        if (o.count && *o.count == 0) {
            // Nothing to capture.
        } else if (!session.StartCapture()) {
            status = 1;
        } else {
            captured = true;
            // Set up: the driver's buffer and program are in place, so the
            // stream's first frame is the first one shown.
            if (stream)
                ReleaseStreamAdapter(adapter);
            std::optional<std::chrono::steady_clock::time_point> streamEnded;
            while (!InterruptScope::Interrupted() && !stops->requested && !printer->done &&
                   session.CaptureThreadRunning()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                printer->Flush();
                if (!stream)
                    continue;
                // The stream's end ends the capture once the capture thread
                // has taken every frame the driver accepted from it.
                const auto state = StreamAdapterState(adapter);
                if (!state || !state->ended)
                    continue;
                const auto now = std::chrono::steady_clock::now();
                if (!streamEnded)
                    streamEnded = now;
                if (printer->Handled() >= state->accepted ||
                    now - *streamEnded > kStreamDrainPatience) {
                    if (state->error != 0) {
                        std::fprintf(err, "quillet-cli: %s: %s\n", o.adapter.c_str(),
                                     capfile::CaptureFileErrorText(state->error).c_str());
                        status = 1;
                    }
                    break;
                }
            }
            // Without a size limit, a stop request comes only from a capture
            // file write that failed (its message is out already). A thread
            // that ended by itself had a read fail: the adapter went away.
            if (stops->requested) {
                status = 1;
            } else if (!printer->done && !InterruptScope::Interrupted() &&
                       !session.CaptureThreadRunning()) {
                messages->ShowMessage(u"the capture ended: the adapter can no longer be read");
                status = 1;
            }
            ReadDropCounts(session, &counts);
            session.StopCapture();
        }
    }
    counts.captured = printer->Handled();
    // The rows still held go out before the statistics that follow them.
    if (!printer->Flush())
        status = 1;
    if (status == 0 && o.stats) {
        OutputBuffer output(o.writesToStandardOutput() ? err : out);
        for (const std::string& line : StatisticsTreeLines(TrafficCounters().Snapshot(), o.decode))
            output.Line(line);
    }
    if (captured) {
        // Last, after the rows, as capture tools end.
        std::fprintf(err, "%s\n", CaptureSummaryLine(counts).c_str());
    }
    ReleaseDriver(*library, loaded);
    return status;
}

} // namespace quillet::cli
