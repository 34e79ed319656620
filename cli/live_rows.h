#pragma once

// What a live capture prints, away from the capture thread. The capture
// thread hands each packet's record over (PacketHandled) and writes the
// -C/-G/-W file sets; the tool's own thread decodes and formats the records
// as -r does (PrintHandedOver) and writes the output. The records travel in
// blocks: the capture thread fills one while the tool's thread prints what
// was handed over before, and a capture thread that is far enough ahead
// waits for the printing (so a stream waits; a live adapter's frames wait in
// the driver's ring, where the driver counts what does not fit).

#include "app/capture/session_ports.h"
#include "cli/capture_file_set.h"
#include "cli/cli_options.h"
#include "cli/packet_formatter.h"
#include "cli/packet_printer.h"
#include "cli/record_block.h"
#include "cli/row_output.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quillet::cli {

class LiveRowPrinter final : public PacketObserver {
public:
    LiveRowPrinter(std::FILE* out, const CliOptions& o, std::unique_ptr<PacketFormatter> formatter,
                   std::optional<CaptureFileSet> files);

    // The capture thread's side.
    bool PacketHandled(std::uint32_t number, std::span<const std::uint8_t> record,
                       const ListRow& row) override;
    void BatchHandled() override;

    // The tool's thread: prints every block handed over, waiting up to
    // `patience` for one when none is there, and writes the rows out. False
    // once the output cannot be written.
    bool PrintHandedOver(std::chrono::milliseconds patience);
    // Once the capture thread has ended: prints what is left and writes it
    // out; false when the output cannot be written.
    bool Finish();
    // The capture is ending: from now on the capture thread hands its blocks
    // over without waiting for the printing, so that it can stop.
    void EndWaits();
    // The files' last records out and the files closed; false after saying why.
    bool CloseFiles(std::FILE* err);

    [[nodiscard]] std::uint64_t Handled() const { return handled_.load(); }
    [[nodiscard]] bool BrokenPipe() const { return brokenPipe_.load(); }
    [[nodiscard]] int WriteError() const { return output_.Error(); }
    // -c reached, the files' rules ended the capture, or the output's reader
    // has gone.
    std::atomic<bool> done{false};

private:
    // Capture thread.
    void HandOver();
    bool WriteToFiles(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                      PacketTime time);
    bool Counted();
    // Tool's thread: the records of one block.
    void Print(std::span<const std::uint8_t> block);

    std::unique_ptr<PacketFormatter> formatter_;
    PacketPrinter printer_;
    OutputBuffer output_; // tool's thread
    const bool rows_;
    const bool decodes_; // rows, or --stats's counters
    const bool eachPacket_;
    const std::optional<std::uint32_t> count_;

    // Capture thread only.
    RecordBlock filling_;
    std::uint32_t printed_ = 0;
    std::optional<CaptureFileSet> files_;
    bool filesOpen_ = false;
    bool fileFailed_ = false;
    std::mutex filesMutex_; // the files: the capture thread, then CloseFiles

    std::atomic<std::uint64_t> handled_{0};
    std::atomic<bool> brokenPipe_{false};

    // The blocks handed over and not yet printed (empty: none), and the
    // ones being printed.
    std::mutex handOverMutex_;
    std::condition_variable handOverChanged_;
    RecordBlock ready_;
    bool waitsEnded_ = false;
    RecordBlock printing_; // tool's thread
};

} // namespace quillet::cli
