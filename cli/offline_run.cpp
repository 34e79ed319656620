#include "cli/offline_run.h"

#include "app/decode/packet_statistics.h"
#include "capfile/capture_file_reader.h"
#include "capfile/capture_file_writer.h"
#include "cli/filter_compile.h"
#include "cli/interrupt_scope.h"
#include "cli/row_output.h"
#include "cli/statistics_tree.h"
#include "driver/filter/prepared_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillet::cli {

int RunOffline(const CliOptions& o, const std::optional<std::string>& filterText, std::FILE* out,
               std::FILE* err) {
    auto reader = capfile::CaptureFileReader::Open(o.readFile);
    if (!reader) {
        std::fprintf(err, "quillet-cli: %s: %s\n", o.readFile.c_str(),
                     capfile::CaptureFileErrorText(reader.ErrorCode()).c_str());
        return 1;
    }

    const std::uint32_t snapshot = SnapshotLength(o);
    std::optional<driver::PreparedFilter> prepared;
    if (filterText) {
        std::string error;
        auto compiled = CompileFilterText(*filterText, snapshot, &error);
        if (!compiled) {
            std::fprintf(err, "quillet-cli: %s\n", error.c_str());
            return 2;
        }
        // The driver runs the prepared form of what it installs; so does the
        // file's filter (the same results, four times faster than checking
        // each instruction as it runs).
        prepared = driver::PreparedFilter::Prepare(*compiled);
        if (!prepared) {
            std::fprintf(err, "quillet-cli: the filter machine refuses the compiled program\n");
            return 2;
        }
    }

    std::unique_ptr<CaptureFile> file;
    if (o.writeFile) {
        // The file's own snapshot length is known only once its header has
        // come; a stream's may not have yet, and then the longest frame kept
        // is the bound.
        const std::uint32_t fileSnapshot = reader->SnapshotLength() != 0
                                               ? reader->SnapshotLength()
                                               : capfile::kMaximumCapturedLength;
        const std::uint32_t headerSnapshot = filterText || o.snapshot ? snapshot : fileSnapshot;
        file = CaptureFile::Open(*o.writeFile, headerSnapshot);
        if (!file) {
            std::fprintf(err, "quillet-cli: %s: %s\n", o.writeFile->c_str(), std::strerror(errno));
            return 1;
        }
    }
    // With the capture on standard output, rows would mix with it.
    const bool rows = !o.writesToStandardOutput();
    std::FILE* textOut = rows ? out : err;

    // ^C ends the reading at the next packet, with what was read kept.
    InterruptScope interrupts(false);
    OutputBuffer output(textOut);
    RowTexts row;
    std::uint32_t number = 0;
    int status = 0;
    capfile::Packet packet;
    capfile::ReadStatus read = capfile::ReadStatus::kEnd;
    while ((!o.count || number < *o.count) && !InterruptScope::Interrupted()) {
        read = reader->Next(&packet);
        if (read == capfile::ReadStatus::kWait) {
            // A stream's rows show as its packets come, and its records
            // reach the file before the wait for more.
            output.Flush();
            if (file && !file->Flush()) {
                std::fprintf(err, "quillet-cli: %s: %s\n", o.writeFile->c_str(),
                             std::strerror(errno));
                status = 1;
                break;
            }
            reader->WaitForInput(-1, -1);
            continue;
        }
        if (read != capfile::ReadStatus::kPacket)
            break;
        CaptureRecordHeader header;
        header.seconds = static_cast<std::uint32_t>(packet.seconds);
        header.microseconds = packet.microseconds();
        header.wireLength = packet.wireLength;
        std::uint32_t keep = packet.capturedLength();
        if (prepared) {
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
        TrafficCounters().CountPacket(kCaptureRecordHeaderSize + keep);
        if (rows)
            PrintPacket(output, number, header, captured, o.details, o.decode, row);
        if (file && !file->Append(header, captured, false)) {
            std::fprintf(err, "quillet-cli: %s: %s\n", o.writeFile->c_str(), std::strerror(errno));
            status = 1;
            break;
        }
        ++number;
    }
    if (read == capfile::ReadStatus::kError) {
        // Every whole record before the fault is out; the fault still fails the run.
        std::fprintf(err, "quillet-cli: %s: %s\n", o.readFile.c_str(),
                     capfile::CaptureFileErrorText(reader->error()).c_str());
        status = 1;
    }
    if (o.stats) {
        for (const std::string& line : StatisticsTreeLines(TrafficCounters().Snapshot(), o.decode))
            output.Line(line);
    }
    if (file && !file->Close()) {
        std::fprintf(err, "quillet-cli: %s: %s\n", o.writeFile->c_str(), std::strerror(errno));
        status = 1;
    }
    if (!output.Flush()) {
        std::fprintf(err, "quillet-cli: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace quillet::cli
