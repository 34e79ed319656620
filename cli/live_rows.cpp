#include "cli/live_rows.h"

#include "app/decode/address_prefetch.h"
#include "base/bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace quillet::cli {
namespace {

// A block is handed over once it holds this much (or at the end of each of
// the driver's batches): large enough that the hand-over costs nothing per
// packet, small enough to stay in the caches.
constexpr std::size_t kBlockBytes = 256 * 1024;
// The capture thread waits for the printing only once this much waits to be
// printed, and then until all of it is taken: a capture thread that is
// ahead sleeps and is woken once per several thousand packets, not once per
// block (a wake-up costs the printing thread several microseconds), and on
// a busy machine the printing has milliseconds of work at hand while the
// capture thread waits for a processor again.
constexpr std::size_t kMostWaiting = 4 * 1024 * 1024;
// How long the printing waits for more before it writes out what it has.
constexpr auto kFlushAfter = std::chrono::milliseconds(2);
// Each packet in a block: its number, its record's length, the record, then
// padding to 4 bytes.
constexpr std::size_t kEntryHeaderBytes = 8;
// How far ahead of the packet being printed the block is fetched: past the
// address look-ahead's dozen packets, which reads their headers.
constexpr std::size_t kFetchAhead = 16384;
constexpr std::size_t kLine = 64;

// One packet of a block.
struct BlockEntry {
    std::uint32_t number = 0;
    CaptureRecordHeader header;
    std::span<const std::uint8_t> captured;
    std::size_t next = 0; // where the entry after it starts
};

// The entry that starts at `at`, if one does.
std::optional<BlockEntry> EntryAt(std::span<const std::uint8_t> block, std::size_t at) {
    if (at > block.size() || block.size() - at < kEntryHeaderBytes)
        return std::nullopt;
    BlockEntry e;
    e.number = LoadLe32(block.data() + at);
    const std::uint32_t size = LoadLe32(block.data() + at + 4);
    const auto record = block.subspan(at + kEntryHeaderBytes, size);
    e.next = at + kEntryHeaderBytes + ((size + 3u) & ~std::size_t{3});
    e.header = LoadCaptureRecordHeader(record.data());
    e.captured = record.subspan(
        kCaptureRecordHeaderSize,
        std::min<std::size_t>(e.header.capturedLength, record.size() - kCaptureRecordHeaderSize));
    return e;
}

} // namespace

LiveRowPrinter::LiveRowPrinter(std::FILE* out, const CliOptions& o,
                               std::unique_ptr<PacketFormatter> formatter,
                               std::optional<CaptureFileSet> files)
    : formatter_(std::move(formatter)), printer_(o, *formatter_), output_(out),
      rows_(o.ShowsRows()), decodes_(rows_ || o.stats), eachPacket_(o.lineBuffered || o.immediate),
      count_(o.count), files_(std::move(files)) {
    if (rows_)
        formatter_->AppendStart(output_.Text());
    filling_.Reserve(kBlockBytes + 64 * 1024);
}

bool LiveRowPrinter::PacketHandled(std::uint32_t number, std::span<const std::uint8_t> record,
                                   const ListRow&) {
    if (record.size() < kCaptureRecordHeaderSize)
        return true;
    if (files_) {
        const CaptureRecordHeader header = LoadCaptureRecordHeader(record.data());
        const auto captured = record.subspan(
            kCaptureRecordHeaderSize,
            std::min<std::size_t>(header.capturedLength, record.size() - kCaptureRecordHeaderSize));
        if (!WriteToFiles(header, captured,
                          PacketTime{header.seconds, header.microseconds * 1000u}))
            return false;
    }
    if (decodes_ && !brokenPipe_.load(std::memory_order_relaxed)) {
        const std::size_t padded = (record.size() + 3) & ~std::size_t{3};
        std::uint8_t* entry = filling_.Grow(kEntryHeaderBytes + padded);
        StoreLe32(entry, number);
        StoreLe32(entry + 4, static_cast<std::uint32_t>(record.size()));
        std::memcpy(entry + kEntryHeaderBytes, record.data(), record.size());
        std::memset(entry + kEntryHeaderBytes + record.size(), 0, padded - record.size());
        if (eachPacket_ || filling_.Size() >= kBlockBytes)
            HandOver();
    }
    return Counted() && !brokenPipe_.load();
}

void LiveRowPrinter::BatchHandled() {
    if (!filling_.Empty())
        HandOver();
}

void LiveRowPrinter::HandOver() {
    {
        std::unique_lock lock(handOverMutex_);
        if (ready_.Size() >= kMostWaiting)
            handOverChanged_.wait(lock, [&] { return ready_.Empty() || waitsEnded_; });
        if (ready_.Empty())
            ready_.Swap(filling_); // filling_ gets the printed block's storage
        else
            ready_.Append(filling_.Bytes());
    }
    handOverChanged_.notify_all();
    filling_.Clear();
}

void LiveRowPrinter::EndWaits() {
    {
        std::lock_guard lock(handOverMutex_);
        waitsEnded_ = true;
    }
    handOverChanged_.notify_all();
}

bool LiveRowPrinter::PrintHandedOver(std::chrono::milliseconds patience) {
    {
        std::unique_lock lock(handOverMutex_);
        auto handedOver = [&] { return !ready_.Empty(); };
        // Nothing is waiting: the rows printed so far go out before a wait
        // of any length. A busy capture's next block mostly comes within a
        // moment, and its rows then go out with those of the next blocks.
        // Without patience there is no wait at all (the end of a capture).
        if (!handedOver() && patience.count() > 0 &&
            !handOverChanged_.wait_for(lock, kFlushAfter, handedOver)) {
            lock.unlock();
            output_.Flush();
            lock.lock();
            handOverChanged_.wait_for(lock, patience, handedOver);
        }
        printing_.Swap(ready_);
    }
    handOverChanged_.notify_all();
    Print(printing_.Bytes());
    printing_.Clear();
    if (output_.BrokenPipe()) {
        brokenPipe_ = true;
        done = true;
    }
    return !output_.Failed();
}

bool LiveRowPrinter::Finish() {
    PrintHandedOver(std::chrono::milliseconds(0));
    return output_.Flush();
}

void LiveRowPrinter::Print(std::span<const std::uint8_t> block) {
    // Rows from very many hosts would wait for memory at each address: the
    // addresses of the packets a dozen ahead are looked up early.
    const bool lookAhead = printer_.Decodes();
    AddressTextPrefetcher prefetcher;
    std::size_t ahead = 0;
    auto pushAhead = [&] {
        const std::optional<BlockEntry> e = EntryAt(block, ahead);
        if (e && e->header.link == LinkKind::Ethernet)
            prefetcher.Push(e->captured.data(), e->captured.size());
        else
            prefetcher.Push(nullptr, 0);
        if (e)
            ahead = e->next;
    };
    for (std::size_t i = 0; lookAhead && i < AddressTextPrefetcher::kAhead; ++i)
        pushAhead();
    std::size_t at = 0;
    std::size_t fetched = 0;
    while (!output_.BrokenPipe()) {
        // The capture thread's core wrote the block: its lines are fetched a
        // few packets ahead, so that the decoders do not wait for each one.
        for (const std::size_t end = std::min(block.size(), at + kFetchAhead); fetched < end;
             fetched += kLine)
            __builtin_prefetch(block.data() + fetched);
        const std::optional<BlockEntry> e = EntryAt(block, at);
        if (!e)
            break;
        at = e->next;
        if (lookAhead)
            pushAhead();
        printer_.Decode(e->header, e->captured);
        if (!rows_)
            continue;
        ShownPacket shown;
        shown.number = e->number;
        shown.time = PacketTime{e->header.seconds, e->header.microseconds * 1000u};
        shown.wireLength = e->header.wireLength;
        shown.captured = e->captured;
        shown.link = e->header.link;
        printer_.Append(output_.Text(), shown);
        if (eachPacket_ ? !output_.Flush() : !output_.FlushWhenFull())
            break;
    }
}

bool LiveRowPrinter::CloseFiles(std::FILE* err) {
    std::lock_guard lock(filesMutex_);
    if (files_ && filesOpen_ && !files_->Close() && !fileFailed_) {
        std::fprintf(err, "quillet-cli: %s: %s\n", files_->CurrentName().c_str(),
                     std::strerror(errno));
        fileFailed_ = true;
    }
    return !fileFailed_;
}

bool LiveRowPrinter::WriteToFiles(const CaptureRecordHeader& header,
                                  std::span<const std::uint8_t> captured, PacketTime time) {
    std::lock_guard lock(filesMutex_);
    if (fileFailed_)
        return false;
    if (!filesOpen_)
        filesOpen_ = files_->Open(time);
    if (!filesOpen_ || !files_->Append(header, captured, time)) {
        std::fprintf(stderr, "quillet-cli: %s: %s\n", files_->CurrentName().c_str(),
                     std::strerror(errno));
        fileFailed_ = true;
        done = true;
        return false;
    }
    if (files_->Finished()) {
        done = true;
        return false;
    }
    return true;
}

bool LiveRowPrinter::Counted() {
    // The capture thread alone counts: no locked add per packet.
    handled_.store(handled_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    const std::uint32_t seen = ++printed_;
    if (count_ && seen >= *count_) {
        done = true;
        return false;
    }
    return true;
}

} // namespace quillet::cli
