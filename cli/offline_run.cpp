#include "cli/offline_run.h"

#include "app/decode/address_prefetch.h"
#include "app/decode/packet_statistics.h"
#include "capfile/capture_file_reader.h"
#include "capfile/capture_file_writer.h"
#include "cli/capture_file_set.h"
#include "cli/filter_compile.h"
#include "cli/interrupt_scope.h"
#include "cli/packet_formatter.h"
#include "cli/packet_printer.h"
#include "cli/row_output.h"
#include "cli/statistics_tree.h"
#include "driver/filter/prepared_filter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quillet::cli {
namespace {

// The -w file (or set of files) of a read, opened at its first packet when
// -G names it by time.
class FileOutput {
public:
    FileOutput(const CliOptions& o, std::uint32_t snapshot, LinkKind link) : name_(*o.writeFile) {
        FileSetRules rules;
        rules.pattern = *o.writeFile;
        rules.maxBytes = o.rotateBytes.value_or(0);
        rules.seconds = o.rotateSeconds.value_or(0);
        rules.fileCount = o.fileCount.value_or(0);
        rules.snapshot = snapshot;
        rules.link = link;
        rules.flushEachPacket = o.packetBuffered;
        files_.emplace(std::move(rules));
    }
    bool Open(PacketTime start) { return opened_ = files_->Open(start); }
    [[nodiscard]] bool IsOpen() const { return opened_; }
    [[nodiscard]] const std::string& Name() const {
        return opened_ ? files_->CurrentName() : name_;
    }
    CaptureFileSet& Files() { return *files_; }

private:
    std::string name_;
    std::optional<CaptureFileSet> files_;
    bool opened_ = false;
};

PacketTime Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<std::uint64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

// The filter compiled for each link kind the file's packets have, the first
// time a packet of that kind comes: "ip6" tests other bytes on a cooked or
// loopback frame than on an Ethernet one.
class LinkFilters {
public:
    LinkFilters(std::string text, std::uint32_t snapshot)
        : text_(std::move(text)), snapshot_(snapshot) {}

    // The prepared program for `link`; null with `*error` set when the text
    // cannot be compiled for it or the filter machine refuses the program.
    const driver::PreparedFilter* For(LinkKind link, std::string* error) {
        std::optional<driver::PreparedFilter>& slot = prepared_[static_cast<std::size_t>(link)];
        if (!slot) {
            auto compiled = CompileFilterText(text_, snapshot_, error, link);
            if (!compiled)
                return nullptr;
            // The driver runs the prepared form of what it installs; so does
            // the file's filter (the same results, four times faster than
            // checking each instruction as it runs).
            slot = driver::PreparedFilter::Prepare(*compiled);
            if (!slot) {
                *error = "the filter machine refuses the compiled program";
                return nullptr;
            }
        }
        return &*slot;
    }

private:
    std::string text_;
    std::uint32_t snapshot_;
    std::array<std::optional<driver::PreparedFilter>, kLinkKindCount> prepared_;
};

} // namespace

int RunOffline(const CliOptions& o, const std::optional<std::string>& filterText, std::FILE* out,
               std::FILE* err, const std::function<bool()>& afterOpen) {
    auto reader = capfile::CaptureFileReader::Open(o.readFile);
    if (!reader) {
        std::fprintf(err, "quillet-cli: %s: %s\n", o.readFile.c_str(),
                     capfile::CaptureFileErrorText(reader.ErrorCode()).c_str());
        return 1;
    }
    if (afterOpen && !afterOpen())
        return 1;

    const std::uint32_t snapshot = SnapshotLength(o);
    std::optional<LinkFilters> filters;
    if (filterText) {
        // Compiled for Ethernet at once, so that a refused text is told
        // before anything is read.
        filters.emplace(*filterText, snapshot);
        std::string error;
        if (filters->For(LinkKind::Ethernet, &error) == nullptr) {
            std::fprintf(err, "quillet-cli: %s\n", error.c_str());
            return 1;
        }
    }

    std::optional<FileOutput> file;
    if (o.writeFile) {
        // The file's own snapshot length is known only once its header has
        // come; a stream's may not have yet, and then the longest frame kept
        // is the bound.
        const std::uint32_t fileSnapshot = reader->SnapshotLength() != 0
                                               ? reader->SnapshotLength()
                                               : capfile::kMaximumCapturedLength;
        file.emplace(o, o.snapshot ? std::min(snapshot, fileSnapshot) : fileSnapshot,
                     reader->FileLinkKind());
        // A time pattern names the first file after the first packet.
        if (!o.rotateSeconds && !file->Open(Now())) {
            std::fprintf(err, "quillet-cli: %s: %s\n", o.writeFile->c_str(), std::strerror(errno));
            return 1;
        }
    }
    const bool rows = o.ShowsRows();
    std::FILE* textOut = o.WritesToStandardOutput() ? err : out;
    std::string formatError;
    std::unique_ptr<PacketFormatter> formatter = MakePacketFormatter(o, &formatError);
    if (!formatter) {
        std::fprintf(err, "quillet-cli: %s\n", formatError.c_str());
        return 2;
    }
    PacketPrinter printer(o, *formatter);
    const bool eachPacket = o.lineBuffered || o.immediate;
    // The rows of a file from very many hosts would wait for memory at each
    // address; the packets a dozen ahead have their addresses looked up
    // early, from what the reader holds already.
    const bool lookAhead = printer.Decodes() && reader->FileLinkKind() == LinkKind::Ethernet;
    AddressTextPrefetcher prefetcher;

    // ^C ends the reading at the next packet, with what was read kept.
    InterruptScope interrupts(false);
    OutputBuffer output(textOut);
    if (rows)
        formatter->AppendStart(output.Text());
    std::uint32_t number = 0;
    int status = 0;
    bool brokenPipe = false;
    capfile::Packet packet;
    capfile::ReadStatus read = capfile::ReadStatus::End;
    auto fileFailed = [&] {
        // The capture on a pipe that its reader closed ends as quietly as rows do.
        if (errno == EPIPE && o.WritesToStandardOutput())
            return;
        std::fprintf(err, "quillet-cli: %s: %s\n", file->Name().c_str(), std::strerror(errno));
        status = 1;
    };
    while ((!o.count || number < *o.count) && !InterruptScope::Interrupted()) {
        read = reader->Next(&packet);
        if (read == capfile::ReadStatus::Wait) {
            // A stream's rows show as its packets come, and its records
            // reach the file before the wait for more.
            if (!output.Flush())
                break;
            if (file && file->IsOpen() && !file->Files().Flush()) {
                fileFailed();
                break;
            }
            reader->WaitForInput(-1, -1);
            continue;
        }
        if (read != capfile::ReadStatus::Packet)
            break;
        if (lookAhead) {
            bool pushed = false;
            while (reader->PacketsAhead() < AddressTextPrefetcher::kAhead) {
                const auto ahead = reader->PeekAhead();
                if (!ahead)
                    break;
                prefetcher.Push(ahead->data(), ahead->size());
                pushed = true;
            }
            if (!pushed)
                prefetcher.Push(nullptr, 0); // the stages of those before go on
        }
        CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(packet.seconds);
        header.microseconds = packet.Microseconds();
        header.wireLength = packet.wireLength;
        header.link = packet.link;
        std::uint32_t keep = packet.CapturedLength();
        if (filters) {
            std::string error;
            const driver::PreparedFilter* prepared = filters->For(packet.link, &error);
            if (prepared == nullptr) {
                std::fprintf(err, "quillet-cli: %s\n", error.c_str());
                status = 1;
                break;
            }
            const std::uint32_t accepted =
                prepared->Run(packet.bytes.data(), packet.wireLength, keep);
            if (accepted == 0)
                continue;
            keep = std::min(keep, accepted);
        } else if (o.snapshot) {
            keep = std::min(keep, snapshot);
        }
        header.capturedLength = keep;
        const auto captured = packet.bytes.first(keep);
        const PacketTime time{packet.seconds, packet.nanoseconds};
        TrafficCounters().CountPacket(kCaptureRecordHeaderSize + keep);
        printer.Decode(header, captured);
        if (rows) {
            ShownPacket shown;
            shown.number = number;
            shown.time = time;
            shown.wireLength = packet.wireLength;
            shown.link = packet.link;
            shown.captured = captured;
            printer.Append(output.Text(), shown);
            if (eachPacket ? !output.Flush() : !output.FlushWhenFull())
                break;
        }
        if (file) {
            if (!file->IsOpen() && !file->Open(time)) {
                fileFailed();
                break;
            }
            if (!file->Files().Append(header, captured, time)) {
                fileFailed();
                break;
            }
            if (file->Files().Finished())
                break;
        }
        ++number;
    }
    brokenPipe = output.BrokenPipe();
    if (read == capfile::ReadStatus::Error && !brokenPipe) {
        // Every whole record before the fault is out; the fault still fails the run.
        std::fprintf(err, "quillet-cli: %s: %s\n", o.readFile.c_str(),
                     capfile::CaptureFileErrorText(reader->ErrorCode()).c_str());
        status = 1;
    }
    if (o.stats && !brokenPipe) {
        for (const std::string& line : StatisticsTreeLines(TrafficCounters().Snapshot(), o.decode))
            output.Line(line);
    }
    if (file && !file->IsOpen() && status == 0 && !file->Open(Now()))
        fileFailed();
    if (file && file->IsOpen() && !file->Files().Close())
        fileFailed();
    if (!output.Flush() && !output.BrokenPipe()) {
        std::fprintf(err, "quillet-cli: cannot write the output: %s\n",
                     std::strerror(output.Error()));
        return 1;
    }
    return status;
}

} // namespace quillet::cli
