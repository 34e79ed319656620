#pragma once

// What the capture thread works with. SessionState lives as long as the
// session or any capture thread still running; CaptureRun is one thread's own
// share (its stop event, adapter, receive buffer, capture file). A thread that
// the session gave up on keeps both alive until it ends.

#include "app/capture/capture_session.h"
#include "app/capture/packet_store.h"
#include "app/capture/record_walk.h"
#include "app/capture/shared_flags.h"
#include "capfile/capture_file_writer.h"
#include "platform/kernel/event.h"
#include "quillutl/capture_library.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace quillet {

struct SessionState {
    explicit SessionState(std::shared_ptr<quillutl::CaptureLibrary> lib)
        : library(std::move(lib)) {}

    const std::shared_ptr<quillutl::CaptureLibrary> library;
    PacketStore store{100};

    // The capture counters: the next packet's number, the live list's next
    // row, the capture file's size so far.
    std::atomic<std::uint32_t> packetNumber{0};
    std::atomic<std::uint32_t> rowCursor{0};
    std::atomic<std::uint32_t> bytesWritten{0};

    // The flags shared with the interface thread (contract in shared_flags.h).
    SharedFlags flags;
};

// What a batch that shows no rows keeps until its end (HandleBatch): the
// file's lock, taken once for the batch, and the packets and bytes it adds
// to the traffic counters at its end.
struct QuietBatch {
    CaptureFile::Batch* file = nullptr;
    std::uint32_t packets = 0;
    std::uint32_t bytes = 0; // wraps as the counter does
};

struct CaptureRun {
    std::shared_ptr<SessionState> state;
    SessionLinks links;
    std::shared_ptr<CaptureFile> file; // null when no capture file is open
    quillutl::AdapterHandle adapter = nullptr;
    std::shared_ptr<std::vector<std::uint8_t>> buffer;
    quillutl::PacketReceiveRequest request;
    EventHandle stop; // manual reset

    // Set when the session stopped waiting for this thread: it handles no more
    // records and closes its adapter itself when it finally ends.
    std::atomic<bool> abandoned{false};

    std::mutex endMutex;
    std::condition_variable endChanged;
    bool ended = false;
    bool closeAdapterAtEnd = false;
    std::int32_t result = 0;

    // The row being made for the current packet (capture thread only).
    ListRow rowTexts;

    // Stop Capture is requested at most once per run for the size limit.
    bool stopRequested = false;

    // While HandleBatch handles a batch without rows (capture thread only).
    QuietBatch* quiet = nullptr;
};

// The capture thread's body: 0 after a normal stop, -1 after a failure.
std::int32_t RunCaptureThread(CaptureRun& run);

// Handles the records of one batch. False when the thread must end at once
// (a capture file write failed).
bool HandleBatch(CaptureRun& run, std::span<const std::uint8_t> batch);

enum class RecordOutcome {
    Continue,
    StopCapture, // the observer asked to end: the stop event is signalled
    EndThread,   // a capture file write failed: the thread ends at once
};

// Handles one record (sound, capture file, row, store, counters, summary,
// statistics, size limit).
RecordOutcome HandleRecord(CaptureRun& run, const WalkedRecord& record);

} // namespace quillet
