#include "cli/live_run.h"

#include "app/capture/capture_messages.h"
#include "app/capture/capture_session.h"
#include "app/capture/text_convert.h"
#include "capfile/capture_file_errors.h"
#include "cli/adapter_listing.h"
#include "cli/capture_file_set.h"
#include "cli/capture_summary.h"
#include "cli/interrupt_scope.h"
#include "cli/live_rows.h"
#include "cli/packet_formatter.h"
#include "cli/private_driver_folders.h"
#include "cli/row_output.h"
#include "cli/statistics_tree.h"
#include "cli/tool_activation.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "quillutl/driver_activation.h"
#include "quillutl/quillutl.h"
#include "quillutl/stream_input.h"

#include <algorithm>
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
#include <vector>

namespace quillet::cli {
namespace {

constexpr std::uint32_t kDefaultMaxPackets = 1000;
// With -s but no filter the snapshot length still has to reach the driver,
// which cuts frames only as an installed filter's result: this text accepts
// every frame.
constexpr char16_t kAcceptEveryFrame[] = u"greater 0";

// The driver's ring for a stream without -B. The capture thread empties the
// usual 512 KiB in well under a millisecond, less than the stream's thread
// may wait for a processor on a busy machine, and then waits itself; a
// stream waits rather than drops, so a larger ring costs only memory.
constexpr std::uint32_t kStreamRingBytes = 8 * 1024 * 1024;

// The longest the tool's thread waits for rows before it looks at the
// capture again, and how soon it first looks again at a stream that went
// quiet.
constexpr std::chrono::milliseconds kPrintPatience(20);
constexpr std::chrono::milliseconds kStreamFirstLook(1);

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
        if (holding_) {
            held_.emplace_back(text);
            return;
        }
        const bool fileFailure = text == capture_text::kUnableToOpenFile && captureFile_;
        if (fileFailure && reason == EPIPE && *captureFile_ == "-") {
            // The capture's reader has gone: the end is a quiet one.
            brokenPipe_ = true;
            return;
        }
        if (fileFailure && reason != 0)
            std::fprintf(stderr, "quillet-cli: %s: %s: %s\n", ToUtf8(text).c_str(),
                         captureFile_->c_str(), std::strerror(reason));
        else
            std::fprintf(stderr, "quillet-cli: %s\n", ToUtf8(text).c_str());
    }
    [[nodiscard]] bool BrokenPipe() {
        std::lock_guard lock(mutex_);
        return brokenPipe_;
    }
    // While a stream's capture starts, its messages wait: when the stream
    // itself was the trouble, its own reason is told instead (the session
    // can only say that the adapter did not open).
    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Shows what was held, unless `dropHeld`.
    void Release(bool dropHeld) {
        std::vector<std::u16string> held;
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            held.swap(held_);
        }
        if (!dropHeld) {
            for (const std::u16string& text : held)
                ShowMessage(text);
        }
    }

private:
    std::mutex mutex_;
    std::optional<std::string> captureFile_;
    bool brokenPipe_ = false;
    bool holding_ = false;
    std::vector<std::u16string> held_;
};

class StopRequests final : public CommandPoster {
public:
    void PostCommand(std::uint32_t command) override {
        if (command == kCommandStopCapture)
            requested = true;
    }
    std::atomic<bool> requested{false};
};

// The process's capture library, shared without being owned.
std::shared_ptr<quillutl::CaptureLibrary> ProcessLibrary() {
    return std::shared_ptr<quillutl::CaptureLibrary>(&quillutl::Library(),
                                                     [](quillutl::CaptureLibrary*) {});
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

// -C, -G or -W: the tool writes the files itself, from the packets the
// capture thread hands over; otherwise the session writes the one file.
bool RotatesFiles(const CliOptions& o) {
    return o.rotateBytes || o.rotateSeconds || o.fileCount;
}

} // namespace

int RunLive(const CliOptions& o, const std::optional<std::string>& filterText,
            const DriverStartConfig& given, std::FILE* out, std::FILE* err,
            const std::function<bool()>& afterOpen) {
    if (o.adapter == "any") {
        std::fprintf(err, "quillet-cli: -i any: the capture driver binds one adapter at a time; "
                          "choose one (-D lists them)\n");
        return 1;
    }
    std::string formatError;
    std::unique_ptr<PacketFormatter> formatter = MakePacketFormatter(o, &formatError);
    if (!formatter) {
        std::fprintf(err, "quillet-cli: %s\n", formatError.c_str());
        return 2;
    }
    const bool stream = IsStreamInput(o.adapter);
    std::string adapter = o.adapter;
    std::optional<PrivateDriverFolders> ownDriver;
    DriverStartConfig start = given;
    if (stream) {
        ownDriver.emplace();
        // The driver's activation makes the stream its adapter. The stream is
        // this process's own input, so the driver runs here, not in the
        // machine's driver host.
        start.streamInput = o.adapter;
        start.host = devmgr::DriverHostChoice{std::string("off"), false};
        adapter = std::string(quillutl::kStreamInputAdapter);
    }
    const bool rotates = RotatesFiles(o);
    if (o.writeFile && !rotates && !CheckCaptureFile(*o.writeFile, err))
        return 1;
    // Until the summary is out: a ^C while the capture is set up ends it as
    // soon as it runs.
    InterruptScope interrupts(true);
    auto library = ProcessLibrary();
    bool loaded = false;
    if (!ActivateForTool(*library, loaded, err, start))
        return 1;
    if (!stream) {
        // A number from -D stands for the adapter it numbers.
        if (const auto adapters = ReadAdapters(*library))
            adapter = AdapterOfNumber(*adapters, adapter);
    }

    std::optional<CaptureFileSet> files;
    if (rotates) {
        FileSetRules rules;
        rules.pattern = *o.writeFile;
        rules.maxBytes = o.rotateBytes.value_or(0);
        rules.seconds = o.rotateSeconds.value_or(0);
        rules.fileCount = o.fileCount.value_or(0);
        rules.snapshot = std::min(SnapshotLength(o), kMaximumCapturedLength);
        rules.flushEachPacket = o.packetBuffered;
        files.emplace(std::move(rules));
    }
    auto messages = std::make_shared<StderrMessages>(o.writeFile);
    auto stops = std::make_shared<StopRequests>();
    auto printer = std::make_shared<LiveRowPrinter>(out, o, std::move(formatter), std::move(files));
    // No packet list: the tool prints the rows itself.
    SessionLinks links;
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
    // The capture thread only writes and counts: the rows (and --stats's
    // counts) are decoded and formatted on this thread, as -r does, so that
    // the capture thread is soon back for the next read.
    options.decodeRows = false;
    if (o.bufferKiB)
        options.driverBufferBytes = *o.bufferKiB * 1024;
    else if (stream)
        options.driverBufferBytes = kStreamRingBytes;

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
            std::fprintf(err, "quillet-cli: %s: no such adapter (-D lists them)\n",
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
                return 1;
            }
            session.StoreFilter(text);
            session.SetFilterEnabled(true);
        }
        if (o.writeFile && !rotates) {
            session.SetCaptureFilePath(FromUtf8(*o.writeFile));
            session.Flags().captureToFile.store(true);
            session.SetCaptureFileReserved(true);
            session.Flags().maxCaptureFileSize.store(0xFFFFFFFFu); // no size limit here
        }

        if (stream)
            messages->Hold();
        const bool started = session.StartCapture();
        if (stream) {
            // A stream that cannot be read (not a capture, empty) says why.
            const auto state = quillutl::StreamInputState(adapter);
            const bool reason = !started && state && state->error != 0;
            messages->Release(reason);
            if (reason)
                std::fprintf(err, "quillet-cli: %s: %s\n", o.adapter.c_str(),
                             capfile::CaptureFileErrorText(state->error).c_str());
        }
        if (!started) {
            status = 1;
        } else if (afterOpen && !afterOpen()) {
            status = 1;
            printer->EndWaits();
            session.StopCapture();
        } else {
            captured = true;
            // Set up: the driver's buffer and program are in place, so the
            // stream's first frame is the first one shown.
            if (stream)
                quillutl::ReleaseStreamInput(adapter);
            std::optional<std::chrono::steady_clock::time_point> streamEnded;
            // Nothing tells the printing that a stream has ended: right after
            // packets it looks again soon, then less and less often while
            // none come, so that a stream's end (or an empty one) ends the
            // capture within milliseconds and an idle stream costs nothing.
            auto patience = stream ? kStreamFirstLook : kPrintPatience;
            std::uint64_t handled = 0;
            while (!InterruptScope::Interrupted() && !stops->requested && !printer->done &&
                   session.CaptureThreadRunning()) {
                printer->PrintHandedOver(patience);
                if (!stream)
                    continue;
                const std::uint64_t nowHandled = printer->Handled();
                patience = nowHandled != handled ? kStreamFirstLook
                                                 : std::min(patience * 2, kPrintPatience);
                handled = nowHandled;
                // The stream's end ends the capture once the capture thread
                // has taken every frame the driver accepted from it.
                const auto state = quillutl::StreamInputState(adapter);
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
            // file write that failed (its message is out already, unless the
            // capture's reader went away). A thread that ended by itself had a
            // read fail: the adapter went away.
            if (stops->requested) {
                status = messages->BrokenPipe() ? 0 : 1;
            } else if (!printer->done && !InterruptScope::Interrupted() &&
                       !session.CaptureThreadRunning()) {
                messages->ShowMessage(u"the capture ended: the adapter can no longer be read");
                status = 1;
            }
            // The capture thread must not wait for printing that has ended.
            printer->EndWaits();
            ReadDropCounts(session, &counts);
            session.StopCapture();
        }
    }
    counts.captured = printer->Handled();
    // The rows still held go out before the statistics that follow them.
    if (!printer->Finish() && !printer->BrokenPipe()) {
        std::fprintf(err, "quillet-cli: cannot write the output: %s\n",
                     std::strerror(printer->WriteError()));
        status = 1;
    }
    if (!printer->CloseFiles(err))
        status = 1;
    if (status == 0 && o.stats && !printer->BrokenPipe()) {
        OutputBuffer output(o.WritesToStandardOutput() ? err : out);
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
