#pragma once

// The record ring of a binding: the record buffer with its read, write and end
// offsets, and the installed filter program that decides what enters it.
//
// One producer (the receive path, Indicate) and one consumer (the reading
// client, Read) share the ring without a common lock: the producer alone moves
// the write and end offsets, the consumer alone moves the read offset, each
// published with release and taken with acquire. Each side also holds its own
// mutex while it works, never contended by the other side, so that replacing
// the buffer or the program and closing (which take both) never free memory
// that a frame or a read is still using. A read never holds its mutex while it
// waits for records.
//
// Invariants: records start at multiples of 4 and end before the buffer's
// end; the bytes from read to write (or, when the writer has wrapped below the
// reader, from read to end and from 0 to write) are whole records; read and
// write are equal exactly when the ring is empty: the writer never reaches the
// read offset from behind.

#include "base/link_kind.h"
#include "driver/capture_clock.h"
#include "driver/filter/filter_program.h"
#include "driver/filter/prepared_filter.h"
#include "driver/read_signal.h"
#include "driver/ring_memory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quillet::driver {

// One indicated frame: the MAC header, the lookahead (the bytes after the
// header, anywhere in memory) and the packet size (the frame's length after
// the header).
struct Indication {
    const std::uint8_t* header = nullptr;
    std::uint32_t headerLength = 0;
    const std::uint8_t* lookahead = nullptr;
    std::uint32_t lookaheadLength = 0;
    std::uint32_t packetSize = 0;
    LinkKind link = LinkKind::Ethernet; // kept in the record's header
    // The performance counter when the frame arrived, as its source stamped
    // it; 0: unknown, the record takes the clock's time now.
    std::uint64_t arrivalCounter = 0;
};

// How long a frame that finds the ring full may wait for the reader.
enum class RoomWait {
    Never,     // refused at once (test adapters, replay files)
    Briefly,   // up to the room wait (a live adapter: frames wait in its kernel buffer)
    UntilRoom, // as long as need be (a capture stream: its writer waits on the pipe)
};

class RecordRing {
public:
    explicit RecordRing(ReadSignal& signal) : signal_(signal) {}
    RecordRing(const RecordRing&) = delete;
    RecordRing& operator=(const RecordRing&) = delete;

    // The receive path: filters the frame and stores it as a record, then
    // signals the reader as SignalReader does. Returns NDIS success when the
    // record was stored, not accepted otherwise (no program match, no buffer,
    // no room, or the ring was closed).
    std::uint32_t Indicate(const Indication& frame, RecordClock& clock);
    // The same without the signal: a receive path that is handed frames in
    // batches stores each one with Store and signals once at the batch's end.
    // A long batch of large frames still wakes the reader every
    // kWakeBytes stored, so that it drains the ring while the batch goes on.
    //
    // With RoomWait::Briefly (a receive path whose frames wait in a buffer of
    // their own, such as a live adapter's kernel buffer) a frame that finds no
    // room waits up to the room wait for the reader to make some, so that a
    // reader that is late for a moment loses nothing; the frames behind it
    // wait where they are. Once a wait has run out without the reader moving,
    // frames are refused at once until it reads again.
    //
    // With RoomWait::UntilRoom (a source that can wait as long as need be) a
    // frame waits until the reader makes room, the ring is reconfigured or
    // closed, or EndWaits is called; nothing is refused for want of room.
    std::uint32_t Store(const Indication& frame, RecordClock& clock,
                        RoomWait wait = RoomWait::Never);
    // As Store, for the frames of a batch: the receive path's side of the
    // ring is taken at the batch's first frame and held until EndBatch, once
    // for the whole batch (a reconfiguration or a close waits for the
    // batch's end). Each batch stored this way ends with EndBatch on the
    // same thread.
    std::uint32_t StoreInBatch(const Indication& frame, RecordClock& clock,
                               RoomWait wait = RoomWait::Never);
    // Lets go of what StoreInBatch holds; nothing when no batch is open.
    void EndBatch();
    // Lets every frame waiting for room go (refused) and refuses waits from
    // now on: the binding is about to close, and its close must not wait for
    // a reader that has stopped reading.
    void EndWaits();
    // How long a frame waits for room (20 ms unless set).
    void SetRoomWait(std::uint32_t ms) { roomWaitMs_.store(ms, std::memory_order_relaxed); }
    static constexpr std::uint32_t kWakeBytes = 32768;
    // Sets the read signal when more than minimum-to-copy bytes wait. A
    // wrapped writer makes the difference wrap around, so the signal is then
    // always set.
    void SignalReader();

    // Frames that passed the program but found no room in the ring, since the
    // ring was made (a buffer or program replacement does not clear it; a
    // missing buffer is no lack of room and is not counted). Wraps at 2^32.
    [[nodiscard]] std::uint32_t RefusedFrames() const {
        return refused_.load(std::memory_order_relaxed);
    }

    // Copies whole records into `out` (`length` bytes), waiting for records
    // as minimum-to-copy and the read timeout say. nullopt when `length` is
    // below 14; otherwise the bytes copied, 0 included.
    std::optional<std::uint32_t> Read(std::uint8_t* out, std::uint32_t length);

    // Replaces the record buffer with `size` bytes (0: none; every frame is
    // then rejected) and empties the ring. False when the memory cannot be
    // had; the ring then has no buffer.
    bool SetBufferSize(std::uint32_t size);

    // Validates and installs a program given in its 8-byte wire form and
    // empties the ring. False when it is invalid or cannot be copied; no
    // program is installed then, so every frame is kept whole.
    bool SetProgram(std::span<const std::uint8_t> program);

    void SetMinToCopy(std::uint32_t bytes);
    void SetReadTimeout(std::uint32_t ms);
    [[nodiscard]] std::uint32_t MinToCopy() const {
        return minToCopy_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] std::uint32_t ReadTimeout() const {
        return timeout_.load(std::memory_order_relaxed);
    }

    // Hands the record buffer to a reader in another process
    // (abi/shared_ring.h): two new descriptors the caller owns. From then on
    // that reader alone reads the ring (Read finds nothing here), and the
    // receive path wakes it directly. Replacing the buffer or the program,
    // EndSharing and Close end the file it has; a later call hands out a new
    // one. False without a buffer, or when it cannot be shared.
    bool Share(int& ringFile, int& readerFile);
    // Ends the file a reader elsewhere has, if any, and empties the ring: it
    // reads through Read again until the buffer is shared anew.
    void EndSharing();

    // Releases the buffer and the program. Frames are rejected and reads find
    // nothing from then on; a read waiting now returns once the signal is set.
    void Close();

    // For tests and the fuzzer.
    struct Offsets {
        std::uint32_t read = 0;
        std::uint32_t write = 0;
        std::uint32_t end = 0;
        std::uint32_t size = 0;
    };
    [[nodiscard]] Offsets CurrentOffsets() const;
    [[nodiscard]] bool HasProgram() const;
    // Reads waiting for the signal now: tests wait for a reader to wait before
    // they wake it.
    [[nodiscard]] std::uint32_t WaitingReads() const {
        return waitingReads_.load(std::memory_order_acquire);
    }
    // True while a frame waits for room.
    [[nodiscard]] bool WaitingForRoom() const { return roomWaiters_.load(); }
    // Walks the stored records and checks every invariant above. Needs both
    // sides idle (it takes both mutexes).
    [[nodiscard]] bool CheckInvariants() const;

private:
    // Copies `count` ring bytes at `from` to `out`, publishing the read
    // offset after every 1024 bytes so that the producer may reuse the space.
    void CopyOut(std::uint8_t* out, std::uint32_t from, std::uint32_t count);
    // Resets the three offsets; both mutexes held.
    void EmptyLocked();
    // Store's work with `producer` (on producerMutex_) held.
    std::uint32_t StoreHeld(std::unique_lock<std::mutex>& producer, const Indication& frame,
                            RecordClock& clock, RoomWait wait);
    // Both mutexes held: a shared buffer's file ends and a new one (empty)
    // takes its place, so that the old reader never sees the new records.
    void RenewSharedLocked();
    // Producer's mutex held: the read offset of a reader elsewhere, taken only
    // where it stands in the ring between the last one taken and the write
    // offset; else the last one.
    std::uint32_t SharedReadLocked();
    // As SignalReader; the producer's mutex held.
    void SignalReaderLocked();
    [[nodiscard]] std::uint8_t* Records() const { return memory_ ? memory_->Records() : nullptr; }
    // Stores the frame with the producer's mutex held: the status, or kNoRoom
    // when it finds no room. (A plain word, not an optional: the optional
    // came back through the stack, and reading it waited for the frame's
    // stores into the ring to leave the core, over 100 ns a frame.)
    static constexpr std::uint32_t kNoRoom = 0xFFFFFFFFu; // no NDIS status
    std::uint32_t StoreLocked(const Indication& frame, RecordClock& clock);
    // Lets the producer's mutex go and waits for the reader (or a
    // reconfiguration) to change the ring from what `progress` saw; true
    // when it did in time.
    bool WaitForRoom(std::unique_lock<std::mutex>& producer, std::uint64_t progress, RoomWait wait);
    // The same for a ring shared with a reader elsewhere.
    bool WaitForSharedRoom(std::unique_lock<std::mutex>& producer, std::uint64_t progress,
                           RoomWait wait, std::chrono::milliseconds patience);
    // Tells a producer waiting for room that the ring changed.
    void NoteProgress();

    // The fields sit in three groups of whole cache lines: what both sides
    // only read (set up, configuration), what the reader writes, and what
    // the receive path writes. A field one side writes for every read or
    // frame must not share a line with the other side's, or each store
    // makes the other side wait for the line (tens of ns a frame).
    static constexpr std::size_t kLine = 64;

    ReadSignal& signal_;
    // Changed only with both mutexes held; read with either.
    std::shared_ptr<RingMemory> memory_;
    bool shared_ = false; // memory_ was handed to a reader elsewhere
    std::uint32_t size_ = 0;
    std::optional<PreparedFilter> program_;
    bool closed_ = false;
    std::atomic<std::uint32_t> minToCopy_{0};
    std::atomic<std::uint32_t> timeout_{0};
    std::atomic<std::uint32_t> roomWaitMs_{20};
    std::atomic<bool> waitsEnded_{false};

    // The reader's side. Taken in this order when both are needed.
    alignas(kLine) mutable std::mutex consumerMutex_;
    std::atomic<std::uint32_t> read_{0};
    std::atomic<std::uint32_t> waitingReads_{0};
    // Waiting for room: the reader counts its reads (and every emptying of
    // the ring) in progress_; a waiting producer sleeps on roomChanged_.
    std::atomic<std::uint64_t> progress_{0};

    // The receive path's side.
    alignas(kLine) mutable std::mutex producerMutex_;
    std::unique_lock<std::mutex> batchLock_; // on producerMutex_, from StoreInBatch to EndBatch
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> end_{0};
    std::atomic<std::uint32_t> refused_{0};
    // Bytes stored since the last signal. The receive path alone changes it.
    std::atomic<std::uint32_t> unsignaled_{0};
    std::uint64_t stalledAt_ = ~std::uint64_t{0}; // progress when a wait last ran out; producer's
    // The reader's offset as SharedReadLocked last found it, taken or not: a
    // frame waits for room until the reader writes another; producer's.
    std::uint32_t lastClaim_ = 0;
    bool neverFits_ =
        false; // the last record StoreLocked refused is larger than the ring; producer's

    // A producer waiting for room.
    alignas(kLine) std::atomic<bool> roomWaiters_{false};
    std::mutex roomMutex_;
    std::condition_variable roomChanged_;
};

} // namespace quillet::driver
