#include "app/capture/capture_messages.h"
#include "app/capture/capture_run.h"
#include "app/capture/list_row_writer.h"
#include "app/capture/text_convert.h"
#include "app/decode/address_prefetch.h"
#include "app/decode/format_packet_row.h"

#include <chrono>
#include <optional>
#include <thread>

namespace quillet {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

bool StopSignalled(const CaptureRun& run) {
    return run.stop->IsSignaled() || run.abandoned.load(std::memory_order_acquire);
}

// Shows the packet's row, all its texts at once (one lock of the list, one
// change for the window's mirror to take per cell).
void ShowRow(CaptureRun& run, std::uint32_t number, std::uint32_t cursor, const ListRow& texts) {
    ListControl* list = run.links.packetList.get();
    if (list == nullptr)
        return;
    SessionState& s = *run.state;
    if (s.flags.listMode.load() == 0) {
        // A row cursor past the end (the list was tidied or cleared by the
        // interface) appends instead of writing to a row that is not there.
        list->ShowLiveRow(static_cast<int>(cursor), cursor == number, texts);
        return;
    }
    // The details pane is shown: RefreshList may be refilling the list.
    while (s.flags.listBusy.load() && !StopSignalled(run))
        std::this_thread::sleep_for(kPollInterval);
    const int position =
        number > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(number);
    list->InsertRow(position, texts);
}

void FileWriteFailed(CaptureRun& run) {
    if (run.links.messages)
        run.links.messages->ShowMessage(capture_text::kUnableToOpenFile);
    if (run.links.commands)
        run.links.commands->PostCommand(kCommandStopCapture);
}

} // namespace

RecordOutcome HandleRecord(CaptureRun& run, const WalkedRecord& record) {
    SessionState& s = *run.state;
    if (s.flags.soundsEnabled.load() && run.links.sound)
        run.links.sound->PlayPacketSound();

    if (s.flags.captureToFile.load()) {
        // The capture thread alone moves it once the capture runs: a load and
        // a store, no locked add for every record.
        s.bytesWritten.store(s.bytesWritten.load(std::memory_order_relaxed) +
                                 kCaptureFileRecordHeaderSize + record.header.capturedLength,
                             std::memory_order_release);
        // The batch's records go to the file together when it is handled.
        CaptureFile::Batch* batch = run.quiet != nullptr ? run.quiet->file : nullptr;
        const bool appended =
            batch != nullptr ? batch->Append(record.header, record.captured)
                             : run.file && run.file->Append(record.header, record.captured, false);
        if (!appended) {
            FileWriteFailed(run);
            return RecordOutcome::EndThread;
        }
    }

    const std::uint32_t number = s.packetNumber.load();
    const std::uint32_t cursor = s.rowCursor.load();
    ListRow& texts = run.rowTexts;
    const bool rows = s.flags.decodeRows.load(std::memory_order_relaxed);
    if (rows) {
        // The row's texts are made first and shown together: the number, the
        // summary and the hardware addresses.
        // The thread's own row keeps its strings' storage from one packet to
        // the next; a column the row leaves unset stays empty.
        AssignDecimalText(texts[0], number);
        texts[1].clear();
        texts[2].clear();
        texts[3].clear();
        ListRowWriter writer(nullptr, -1, &texts);
        FormatPacketRow(record.header, ByteView(record.captured), writer, &TrafficCounters(),
                        s.flags.decodeLevel.load());
        ShowRow(run, number, cursor, texts);
        s.store.AddPacketCopy(number, record.all);
    } else {
        // Nothing shows the packet: it is written and counted, not decoded.
        for (std::u16string& text : texts)
            text.clear();
    }
    const auto recordBytes = static_cast<std::uint32_t>(record.all.size());
    if (run.quiet != nullptr) {
        ++run.quiet->packets;
        run.quiet->bytes += recordBytes;
    } else {
        TrafficCounters().CountPacket(recordBytes);
    }
    // The capture thread alone moves it: a plain store, no locked exchange.
    s.packetNumber.store(number + 1, std::memory_order_release);
    if (rows)
        s.rowCursor.store(cursor == 0 ? 1 : (cursor % 14 == 0 ? 0 : cursor + 1));

    if (s.flags.statisticsOpen.load() && run.links.statistics) {
        run.links.statistics->SetCounterCopy(TrafficCounters().Snapshot());
        run.links.statistics->Refresh();
    }

    if (s.flags.captureToFile.load() && s.bytesWritten.load() > s.flags.maxCaptureFileSize.load() &&
        !run.stopRequested) {
        run.stopRequested = true;
        if (run.links.commands)
            run.links.commands->PostCommand(kCommandStopCapture);
    }

    if (run.links.observer) {
        if (!run.links.observer->PacketHandled(number, record.all, texts)) {
            run.stop->Set();
            return RecordOutcome::StopCapture;
        }
    }
    return RecordOutcome::Continue;
}

bool HandleBatch(CaptureRun& run, std::span<const std::uint8_t> batch) {
    RecordWalker walker(batch);
    // A second walk a dozen records ahead looks their addresses up early, so
    // that rows from very many hosts do not wait for memory each time.
    const bool rows = run.state->flags.decodeRows.load(std::memory_order_relaxed);
    RecordWalker ahead(batch);
    AddressTextPrefetcher prefetcher;
    auto pushAhead = [&] {
        if (auto next = ahead.Next())
            prefetcher.Push(next->captured.data(), next->captured.size());
        else
            prefetcher.Push(nullptr, 0);
    };
    for (std::size_t i = 0; rows && i < AddressTextPrefetcher::kAhead; ++i)
        pushAhead();
    bool carryOn = true;
    bool writeFailed = false;
    // Without rows, sounds or the statistics window a record goes only to the
    // file and the observer: the file is locked once for the batch, and the
    // traffic counters take the batch's sum at its end, instead of a lock
    // and locked adds for every record.
    const SharedFlags& flags = run.state->flags;
    const bool quiet = !rows && !flags.soundsEnabled.load() && !flags.statisticsOpen.load();
    QuietBatch tally;
    std::optional<CaptureFile::Batch> fileBatch;
    if (quiet) {
        if (run.file && flags.captureToFile.load()) {
            fileBatch.emplace(*run.file);
            tally.file = &*fileBatch;
        }
        run.quiet = &tally;
    }
    while (auto record = walker.Next()) {
        if (run.abandoned.load(std::memory_order_acquire))
            break;
        if (rows)
            pushAhead();
        const RecordOutcome outcome = HandleRecord(run, *record);
        writeFailed = outcome == RecordOutcome::EndThread;
        if (outcome != RecordOutcome::Continue)
            break;
    }
    if (quiet) {
        run.quiet = nullptr;
        fileBatch.reset();
        if (tally.packets != 0) {
            PacketStatistics& counters = TrafficCounters();
            counters.Add(TrafficCounter::AllPackets, tally.packets);
            counters.Add(TrafficCounter::TotalBytes, tally.bytes);
        }
    }
    if (run.links.observer)
        run.links.observer->BatchHandled();
    if (writeFailed)
        return false; // the failure is shown; the file keeps what it had
    // One write for the whole batch: every record handled so far is in the
    // file, which ends with a whole record whenever the program stops. (A
    // session that gave up on this thread closes the file, flushing it.)
    if (run.abandoned.load(std::memory_order_acquire))
        return true;
    if (run.file && run.state->flags.captureToFile.load() && !run.file->Flush()) {
        FileWriteFailed(run);
        carryOn = false;
    }
    return carryOn;
}

std::int32_t RunCaptureThread(CaptureRun& run) {
    std::int32_t result = 0;
    SessionState& s = *run.state;
    s.flags.powerUpSeen.store(false);
    bool endAtOnce = false;
    for (;;) {
        if (StopSignalled(run))
            break;
        if (s.flags.powerUpSeen.load()) {
            run.stop->Set();
            result = -1;
            break;
        }
        run.request.bytesReceived = 0;
        if (!s.library->PacketReceivePacket(run.adapter, &run.request, true)) {
            run.stop->Set();
            result = -1;
            break;
        }
        // Never trust the count beyond the buffer it describes.
        const std::size_t received =
            std::min<std::size_t>(run.request.bytesReceived, run.request.length);
        if (!HandleBatch(run, std::span<const std::uint8_t>(run.request.buffer, received))) {
            result = -1;
            endAtOnce = true;
            break;
        }
    }
    while (!endAtOnce && !StopSignalled(run))
        std::this_thread::sleep_for(kPollInterval);
    return result;
}

} // namespace quillet
