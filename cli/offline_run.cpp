#include "cli/offline_run.h"

#include "app/capture/capture_file.h"
#include "app/decode/packet_statistics.h"
#include "cli/capture_file_reader.h"
#include "cli/filter_compile.h"
#include "cli/row_output.h"
#include "cli/statistics_tree.h"
#include "driver/filter_machine.h"

#include <algorithm>

namespace quillet::cli {
int RunOffline(const CliOptions& o, const std::optional<std::string>& filterText, std::FILE* out,
               std::FILE* err) {
    std::string error;
    auto mapped = MappedFile::Open(o.readFile, &error);
    if (!mapped) {
        std::fprintf(err, "quillet-cli: %s: %s\n", o.readFile.c_str(), error.c_str());
        return 1;
    }
    auto reader = CaptureFileReader::Open(mapped->Bytes(), &error);
    if (!reader) {
        std::fprintf(err, "quillet-cli: %s: %s\n", o.readFile.c_str(), error.c_str());
        return 1;
    }

    const std::uint32_t snapshot = SnapshotLength(o);
    std::vector<driver::FilterInstruction> program;
    if (filterText) {
        auto compiled = CompileFilterText(*filterText, snapshot, &error);
        if (!compiled) {
            std::fprintf(err, "quillet-cli: %s\n", error.c_str());
            return 2;
        }
        program = std::move(*compiled);
    }

    std::unique_ptr<CaptureFile> file;
    if (o.writeFile) {
        const std::uint32_t headerSnapshot =
            filterText || o.snapshot ? snapshot : reader->SnapshotLength();
        file = CaptureFile::Open(*o.writeFile, headerSnapshot);
        if (!file) {
            std::fprintf(err, "quillet-cli: %s: Unable to open file\n", o.writeFile->c_str());
            return 1;
        }
    }

    OutputBuffer output(out);
    RowTexts row;
    std::uint32_t number = 0;
    int status = 0;
    while (!o.count || number < *o.count) {
        auto rec = reader->Next();
        if (!rec)
            break;
        std::uint32_t keep = rec->header.capturedLength;
        if (filterText) {
            const std::uint32_t accepted =
                driver::RunFilter(program, rec->captured.data(), rec->header.wireLength, keep);
            if (accepted == 0)
                continue;
            keep = std::min(keep, accepted);
        } else if (o.snapshot) {
            keep = std::min(keep, snapshot);
        }
        CaptureRecordHeader header = rec->header;
        header.capturedLength = keep;
        const auto captured = rec->captured.first(keep);
        TrafficCounters().CountPacket(kCaptureRecordHeaderSize + keep);
        PrintPacket(output, number, header, captured, o.details, row);
        if (file && !file->Append(header, captured, false)) {
            std::fprintf(err, "quillet-cli: %s: Unable to open file\n", o.writeFile->c_str());
            status = 1;
            break;
        }
        ++number;
    }
    if (reader->Truncated())
        std::fprintf(err, "quillet-cli: %s: the last record is cut short\n", o.readFile.c_str());
    if (o.stats) {
        for (const std::string& line : StatisticsTreeLines(TrafficCounters().Snapshot()))
            output.Line(line);
    }
    if (file)
        file->Close();
    if (!output.Flush()) {
        std::fprintf(err, "quillet-cli: cannot write the output\n");
        return 1;
    }
    return status;
}

} // namespace quillet::cli
