#include "driver/record_ring.h"

#include "abi/capture_record.h"
#include "abi/control_codes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace quillet::driver {
namespace {

constexpr std::uint32_t kCopyBlock = 1024;
// How far past a stored record the ring's lines are fetched for writing.
constexpr std::uint32_t kWriteAhead = 1024;

std::uint32_t ClampToU32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

// Runs the program over the frame in place: over one buffer when the
// lookahead directly follows the header (or one of them is empty), over the
// two parts otherwise.
std::uint32_t SnapshotLength(const std::optional<PreparedFilter>& program, const Indication& f,
                             std::uint32_t wireLength, std::uint32_t available) {
    if (!program)
        return kWholeFrame;
    if (f.headerLength == 0)
        return program->Run(f.lookahead, wireLength, available);
    if (f.lookaheadLength == 0 || f.header + f.headerLength == f.lookahead)
        return program->Run(f.header, wireLength, available);
    return program->RunTwoPart(f.header, f.headerLength, f.lookahead, wireLength, available);
}

} // namespace

std::uint32_t RecordRing::Indicate(const Indication& f, RecordClock& clock) {
    const std::uint32_t status = Store(f, clock);
    if (status == kNdisStatusSuccess)
        SignalReader();
    return status;
}

void RecordRing::SignalReader() {
    std::lock_guard lock(producerMutex_);
    SignalReaderLocked();
}

void RecordRing::SignalReaderLocked() {
    unsignaled_.store(0, std::memory_order_relaxed);
    const std::uint32_t write = write_.load(std::memory_order_acquire);
    if (shared_) {
        // The reader elsewhere is woken on its own futex; nobody waits on
        // the signal here.
        if (static_cast<std::uint32_t>(write - memory_->ReaderOffset()) >
            minToCopy_.load(std::memory_order_relaxed))
            memory_->WakeReader();
        return;
    }
    const std::uint32_t read = read_.load(std::memory_order_acquire);
    if (static_cast<std::uint32_t>(write - read) > minToCopy_.load(std::memory_order_relaxed))
        signal_.Set();
}

bool RecordRing::WaitForRoom(std::unique_lock<std::mutex>& producer, std::uint64_t progress,
                             RoomWait wait) {
    if (waitsEnded_.load())
        return false;
    // The reader has not moved since the last brief wait ran out: it is not
    // reading, and waiting for it frame by frame would stall the receive path.
    if (wait == RoomWait::Briefly && progress == stalledAt_)
        return false;
    SignalReaderLocked(); // the records of a batch that is still going on
    const auto patience = std::chrono::milliseconds(roomWaitMs_.load(std::memory_order_relaxed));
    if (shared_)
        return WaitForSharedRoom(producer, progress, wait, patience);
    producer.unlock();
    bool moved = false;
    {
        std::unique_lock room(roomMutex_);
        roomWaiters_.store(true);
        auto changed = [&] { return progress_.load() != progress || waitsEnded_.load(); };
        if (wait == RoomWait::UntilRoom)
            roomChanged_.wait(room, changed);
        else
            roomChanged_.wait_for(room, patience, changed);
        moved = progress_.load() != progress;
        roomWaiters_.store(false);
    }
    producer.lock();
    if (!moved)
        stalledAt_ = progress;
    return moved && !waitsEnded_.load();
}

bool RecordRing::WaitForSharedRoom(std::unique_lock<std::mutex>& producer, std::uint64_t progress,
                                   RoomWait wait, std::chrono::milliseconds patience) {
    // The reader elsewhere cannot notify roomChanged_: it wakes a futex on
    // its read offset instead, and this looks now and then for the changes
    // that come through roomChanged_ (a reconfiguration, EndWaits).
    constexpr std::chrono::milliseconds kLook{2};
    const std::shared_ptr<RingMemory> memory = memory_;
    // The offset the room check saw, not the one there now: a read between
    // the two would otherwise go unseen, and both sides would wait.
    const std::uint32_t seen = lastClaim_;
    producer.unlock();
    roomWaiters_.store(true);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool moved = false;
    for (;;) {
        if (memory->ReaderOffset() != seen || progress_.load() != progress) {
            moved = true;
            break;
        }
        if (waitsEnded_.load())
            break;
        const auto now = std::chrono::steady_clock::now();
        if (wait != RoomWait::UntilRoom && now >= deadline)
            break;
        const auto left = wait == RoomWait::UntilRoom
                              ? kLook
                              : std::min<std::chrono::nanoseconds>(kLook, deadline - now);
        memory->WaitForReader(seen, left);
    }
    roomWaiters_.store(false);
    producer.lock();
    if (!moved)
        stalledAt_ = progress;
    return moved && !waitsEnded_.load();
}

void RecordRing::EndWaits() {
    {
        std::lock_guard room(roomMutex_);
        waitsEnded_.store(true);
    }
    roomChanged_.notify_all();
}

void RecordRing::NoteProgress() {
    // Pairs with WaitForRoom: either the waiter sees the new progress, or
    // this sees the waiter and wakes it.
    progress_.fetch_add(1);
    if (roomWaiters_.load()) {
        std::lock_guard room(roomMutex_);
        roomChanged_.notify_all();
    }
}

std::uint32_t RecordRing::Store(const Indication& f, RecordClock& clock, RoomWait wait) {
    std::unique_lock lock(producerMutex_);
    return StoreHeld(lock, f, clock, wait);
}

std::uint32_t RecordRing::StoreInBatch(const Indication& f, RecordClock& clock, RoomWait wait) {
    // One lock for the batch: a lock and an unlock per frame each made the
    // receive path wait until the frame's stores had reached the ring's
    // memory, instead of letting them go out while the next frame comes.
    if (!batchLock_.owns_lock())
        batchLock_ = std::unique_lock(producerMutex_);
    return StoreHeld(batchLock_, f, clock, wait);
}

void RecordRing::EndBatch() {
    if (batchLock_.owns_lock())
        batchLock_.unlock();
}

std::uint32_t RecordRing::StoreHeld(std::unique_lock<std::mutex>& lock, const Indication& f,
                                    RecordClock& clock, RoomWait wait) {
    for (;;) {
        // Taken before the room check, so that a read in between counts.
        const std::uint64_t progress = progress_.load();
        const std::uint32_t status = StoreLocked(f, clock);
        if (status != kNoRoom)
            return status;
        // No room. The ring may have changed while the lock was let go. A
        // record larger than the whole ring would wait for ever: it is refused
        // and counted at once, even for a source that waits for room.
        if (wait == RoomWait::Never || neverFits_ || !WaitForRoom(lock, progress, wait)) {
            refused_.fetch_add(1, std::memory_order_relaxed);
            return kNdisStatusNotAccepted;
        }
    }
}

std::uint32_t RecordRing::StoreLocked(const Indication& f, RecordClock& clock) {
    if (closed_)
        return kNdisStatusNotAccepted;

    const std::uint32_t wireLength =
        ClampToU32(static_cast<std::uint64_t>(f.headerLength) + f.packetSize);
    const std::uint32_t available =
        ClampToU32(static_cast<std::uint64_t>(f.headerLength) + f.lookaheadLength);

    const std::uint32_t snapshot = SnapshotLength(program_, f, wireLength, available);
    if (snapshot == 0 || !memory_)
        return kNdisStatusNotAccepted;

    // The room check works on the record's stride, not on snapshot + 20: a
    // record padded up to 4 bytes may otherwise end exactly at the read offset
    // (making a full ring look empty) or run past the buffer's end.
    const std::uint32_t captured =
        std::min({snapshot, wireLength, available, kMaximumCapturedLength});
    const std::uint64_t stride = CaptureRecordStride(captured);
    neverFits_ = stride >= size_;
    if (neverFits_)
        return kNoRoom;
    const std::uint32_t write = write_.load(std::memory_order_relaxed);
    const std::uint32_t read = shared_ ? SharedReadLocked() : read_.load(std::memory_order_acquire);

    std::uint32_t at = write;
    bool wrapped = false;
    if (write >= read) {
        // Ahead of the reader (or empty): fit before the buffer's end, else
        // start again at 0 if the record stays below the read offset.
        if (write + stride >= size_) {
            if (stride >= read)
                return kNoRoom;
            at = 0;
            wrapped = true;
        }
    } else if (write + stride >= read) {
        // Behind the reader after a wrap: the record must stay below it. The
        // writer never jumps back to 0 from here, which would overwrite the
        // unread records between 0 and the write offset.
        return kNoRoom;
    }

    std::uint8_t* record = memory_->Records() + at;
    const std::uint32_t fromHeader = std::min(captured, f.headerLength);
    if (fromHeader != 0)
        std::memcpy(record + kCaptureRecordHeaderSize, f.header, fromHeader);
    if (captured > fromHeader)
        std::memcpy(record + kCaptureRecordHeaderSize + fromHeader, f.lookahead,
                    captured - fromHeader);

    const CaptureTime time = f.arrivalCounter != 0 ? clock.At(f.arrivalCounter) : clock.Now();
    CaptureRecordHeader header;
    header.seconds = time.seconds;
    header.microseconds = time.microseconds;
    header.capturedLength = captured;
    header.wireLength = wireLength;
    header.link = f.link;
    StoreCaptureRecordHeader(record, header);

    const auto newWrite = static_cast<std::uint32_t>(at + stride);
    // The end offset marks where the records above a wrapped writer stop. The
    // producer alone writes it, so a reader never sees it change under its feet.
    if (wrapped)
        end_.store(write, std::memory_order_relaxed);
    if (newWrite > read)
        end_.store(newWrite, std::memory_order_relaxed);
    write_.store(newWrite, std::memory_order_release);
    // The next frames go just behind this one, into lines the reader's core
    // last held: they are asked for now, so that taking them over overlaps
    // this frame's work instead of stalling the next one's stores.
    for (std::uint32_t ahead = 0; ahead < kWriteAhead && newWrite + ahead < size_; ahead += 64)
        __builtin_prefetch(memory_->Records() + newWrite + ahead, 1);
    memory_->PublishOffsets(newWrite, end_.load(std::memory_order_relaxed));
    // The receive path alone counts: a load and a store, no locked add.
    const std::uint64_t unsignaled = unsignaled_.load(std::memory_order_relaxed) + stride;
    unsignaled_.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(unsignaled, kWakeBytes)),
                      std::memory_order_relaxed);
    if (unsignaled >= kWakeBytes)
        SignalReaderLocked();
    return kNdisStatusSuccess;
}

std::uint32_t RecordRing::SharedReadLocked() {
    const std::uint32_t claimed = memory_->ReaderOffset();
    lastClaim_ = claimed;
    const std::uint32_t last = read_.load(std::memory_order_relaxed);
    if (claimed == last)
        return last;
    const std::uint32_t write = write_.load(std::memory_order_relaxed);
    const std::uint32_t end = end_.load(std::memory_order_relaxed);
    // A reader moves forward from the last offset to the write offset,
    // through the end offset and 0 when the writer has wrapped.
    bool valid = claimed % 4 == 0 && claimed < size_;
    if (valid && write >= last)
        valid = claimed >= last && claimed <= write;
    else if (valid)
        valid = (claimed >= last && claimed <= end) || claimed <= write;
    if (!valid)
        return last;
    read_.store(claimed, std::memory_order_relaxed);
    // The reader's progress, as a read here counts it for a frame that waits.
    progress_.fetch_add(1);
    return claimed;
}

void RecordRing::CopyOut(std::uint8_t* out, std::uint32_t from, std::uint32_t count) {
    const std::uint8_t* source = Records() + from;
    std::uint32_t done = 0;
    while (count - done >= kCopyBlock) {
        // Hide the block's size from the optimiser, so that the copy goes
        // through the library's vectorised memcpy instead of an inlined string
        // move, which is several times slower for 1 KiB.
        std::size_t block = kCopyBlock;
        asm("" : "+r"(block));
        std::memcpy(out + done, source + done, block);
        done += kCopyBlock;
        read_.store(from + done, std::memory_order_release);
    }
    const std::uint32_t words = (count - done) & ~3u;
    if (words != 0) {
        std::memcpy(out + done, source + done, words);
        done += words;
        read_.store(from + done, std::memory_order_release);
    }
    if (count > done)
        std::memcpy(out + done, source + done, count - done);
    read_.store(from + count, std::memory_order_release);
}

std::optional<std::uint32_t> RecordRing::Read(std::uint8_t* out, std::uint32_t length) {
    if (out == nullptr || length < kMinimumReadBuffer)
        return std::nullopt;

    std::unique_lock lock(consumerMutex_);
    // A ring shared with a reader elsewhere is read there alone.
    if (closed_ || shared_)
        return 0;
    std::uint32_t read = read_.load(std::memory_order_relaxed);
    std::uint32_t write = write_.load(std::memory_order_acquire);

    if (write - read <= minToCopy_.load(std::memory_order_relaxed)) {
        signal_.Reset();
        // Look again after the reset: a record published between the first
        // look and the reset has set the signal that the reset just cleared.
        write = write_.load(std::memory_order_acquire);
        const std::uint32_t timeout = timeout_.load(std::memory_order_relaxed);
        if (write - read <= minToCopy_.load(std::memory_order_relaxed) &&
            timeout != kReadNeverWaits) {
            lock.unlock();
            waitingReads_.fetch_add(1, std::memory_order_release);
            signal_.Wait(timeout);
            waitingReads_.fetch_sub(1, std::memory_order_release);
            lock.lock();
            if (closed_ || shared_)
                return 0;
            // A buffer or program replacement during the wait emptied the ring.
            read = read_.load(std::memory_order_relaxed);
        }
        signal_.Reset();
        write = write_.load(std::memory_order_acquire);
        if (read == write) {
            signal_.Set();
            return 0;
        }
    }

    if (write > read) {
        if (write - read < length) {
            CopyOut(out, read, write - read);
            signal_.Reset();
            NoteProgress();
            return write - read;
        }
    } else {
        // The writer has wrapped: the records above run from read to end.
        // The acquire load of write above makes end's value current.
        const std::uint32_t end = std::min(end_.load(std::memory_order_relaxed), size_);
        const std::uint32_t above = end >= read ? end - read : 0;
        if (above < length) {
            CopyOut(out, read, above);
            read_.store(0, std::memory_order_release);
            NoteProgress();
            return above;
        }
    }

    // Whole records, as many as fit; a record never splits across two reads.
    // The bytes are copied first and the records walked in the copy: walking
    // them in the ring would wait for each header to come over from the
    // receive path's core, one record after the other. Nothing is published
    // before the walk has found where the last whole record ends, so the
    // bytes copied past it stay in the ring for the next read.
    const bool wrapped = write < read;
    const std::uint32_t segmentEnd =
        wrapped ? std::min(end_.load(std::memory_order_relaxed), size_) : write;
    const std::uint32_t count = std::min(segmentEnd - read, length);
    std::memcpy(out, Records() + read, count);
    const std::uint32_t position = WholeRecordBytes(out, count);
    signal_.Reset();
    read_.store(wrapped && read + position == segmentEnd ? 0 : read + position,
                std::memory_order_release);
    NoteProgress();
    return position;
}

void RecordRing::EmptyLocked() {
    read_.store(0, std::memory_order_relaxed);
    write_.store(0, std::memory_order_relaxed);
    end_.store(0, std::memory_order_relaxed);
    if (memory_)
        memory_->PublishOffsets(0, 0);
}

void RecordRing::RenewSharedLocked() {
    if (!shared_)
        return;
    shared_ = false;
    memory_->End();
    // Without new memory the old stays, ended: it is never handed out again
    // and its reader's page is never looked at again.
    if (auto fresh = RingMemory::Create(size_)) {
        fresh->PublishReadSettings(minToCopy_.load(std::memory_order_relaxed),
                                   timeout_.load(std::memory_order_relaxed));
        memory_ = std::move(fresh);
    }
}

void RecordRing::SetMinToCopy(std::uint32_t bytes) {
    minToCopy_.store(bytes, std::memory_order_relaxed);
    std::lock_guard lock(consumerMutex_);
    if (memory_)
        memory_->PublishReadSettings(bytes, timeout_.load(std::memory_order_relaxed));
}

void RecordRing::SetReadTimeout(std::uint32_t ms) {
    timeout_.store(ms, std::memory_order_relaxed);
    std::lock_guard lock(consumerMutex_);
    if (memory_)
        memory_->PublishReadSettings(minToCopy_.load(std::memory_order_relaxed), ms);
}

bool RecordRing::SetBufferSize(std::uint32_t size) {
    std::scoped_lock lock(consumerMutex_, producerMutex_);
    if (memory_)
        memory_->End();
    memory_.reset();
    shared_ = false;
    size_ = 0;
    EmptyLocked();
    if (closed_)
        return false;
    if (size == 0)
        return true;
    std::shared_ptr<RingMemory> memory = RingMemory::Create(size);
    if (!memory)
        return false;
    memory->PublishReadSettings(minToCopy_.load(std::memory_order_relaxed),
                                timeout_.load(std::memory_order_relaxed));
    memory_ = std::move(memory);
    size_ = size;
    NoteProgress();
    return true;
}

bool RecordRing::Share(int& ringFile, int& readerFile) {
    std::scoped_lock lock(consumerMutex_, producerMutex_);
    if (closed_ || !memory_)
        return false;
    if (!memory_->Share(read_.load(std::memory_order_relaxed), ringFile, readerFile))
        return false;
    shared_ = true;
    lastClaim_ = read_.load(std::memory_order_relaxed);
    // A reader waiting here goes to find nothing and learns of the sharing.
    signal_.Set();
    return true;
}

void RecordRing::EndSharing() {
    {
        std::scoped_lock lock(consumerMutex_, producerMutex_);
        if (!shared_)
            return;
        RenewSharedLocked();
        EmptyLocked();
    }
    NoteProgress();
}

bool RecordRing::SetProgram(std::span<const std::uint8_t> bytes) {
    std::optional<PreparedFilter> program;
    try {
        program = PreparedFilter::Prepare(DecodeFilterProgram(bytes));
    } catch (const std::bad_alloc&) {
        program.reset();
    }
    std::optional<PreparedFilter> old;
    std::scoped_lock lock(consumerMutex_, producerMutex_);
    old.swap(program_);
    if (!program || closed_)
        return false;
    program_ = std::move(program);
    RenewSharedLocked();
    EmptyLocked();
    NoteProgress();
    return true;
}

void RecordRing::Close() {
    {
        std::scoped_lock lock(consumerMutex_, producerMutex_);
        closed_ = true;
        if (memory_)
            memory_->End();
        memory_.reset();
        shared_ = false;
        size_ = 0;
        program_.reset();
        EmptyLocked();
    }
    NoteProgress();
    signal_.Set();
}

RecordRing::Offsets RecordRing::CurrentOffsets() const {
    std::scoped_lock lock(consumerMutex_, producerMutex_);
    return Offsets{read_.load(std::memory_order_relaxed), write_.load(std::memory_order_relaxed),
                   end_.load(std::memory_order_relaxed), size_};
}

bool RecordRing::HasProgram() const {
    std::scoped_lock lock(consumerMutex_, producerMutex_);
    return program_.has_value();
}

bool RecordRing::CheckInvariants() const {
    std::scoped_lock lock(consumerMutex_, producerMutex_);
    const std::uint32_t read = read_.load(std::memory_order_relaxed);
    const std::uint32_t write = write_.load(std::memory_order_relaxed);
    const std::uint32_t end = end_.load(std::memory_order_relaxed);
    if (size_ == 0)
        return read == 0 && write == 0 && end == 0;
    if (read % 4 != 0 || write % 4 != 0 || end % 4 != 0)
        return false;
    if (read >= size_ || write >= size_ || end >= size_)
        return false;

    // True when [from, to) holds whole, well-formed records.
    auto whole = [&](std::uint32_t from, std::uint32_t to) {
        std::uint32_t position = from;
        while (position < to) {
            if (to - position < kCaptureRecordHeaderSize)
                return false;
            const CaptureRecordHeader header = LoadCaptureRecordHeader(Records() + position);
            if (header.headerLength != kCaptureRecordHeaderSize ||
                header.capturedLength > header.wireLength)
                return false;
            const std::uint64_t stride = CaptureRecordStride(header.capturedLength);
            if (stride > to - position)
                return false;
            position += static_cast<std::uint32_t>(stride);
        }
        return position == to;
    };
    if (write >= read)
        return whole(read, write);
    return end >= read && whole(read, end) && whole(0, write);
}

} // namespace quillet::driver
