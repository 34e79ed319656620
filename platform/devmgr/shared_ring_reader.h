#pragma once

// The reading side of a binding's ring that the driver shares with this
// process (abi/shared_ring.h): records are copied straight from the ring
// file, mapped read-only, into the caller's buffer, and a read that waits
// sleeps on the ring's futex, which the receive path wakes itself. A read
// answers as the driver's CTL_READ_RECORDS would, as long as the writer
// fills the file; once it has ended, the caller asks the driver again.

#include "platform/kernel/event.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace quillet::devmgr {

class SharedRingReader {
public:
    // Maps the two files the driver handed over (and takes them); nullptr
    // when either is not what the layout says.
    static std::unique_ptr<SharedRingReader> Map(int ringFile, int readerFile);
    ~SharedRingReader();
    SharedRingReader(const SharedRingReader&) = delete;
    SharedRingReader& operator=(const SharedRingReader&) = delete;

    struct Outcome {
        bool ended = false;      // the writer is done with this file: ask the driver
        std::uint32_t bytes = 0; // whole records copied to the buffer
    };
    // Copies whole records into `out` (`length` bytes, at least the driver's
    // minimum read), waiting as the minimum to copy and the read timeout on
    // the ring's page say.
    Outcome Read(std::uint8_t* out, std::uint32_t length);

    [[nodiscard]] bool Ended() const;

    // A waiting read also ends when `event` is set, as the driver's own reads
    // end when its read event is (a stop sets it to end a read at once).
    void EndWaitsOn(EventHandle event);

    struct Passkey {};
    explicit SharedRingReader(Passkey) {}

private:
    [[nodiscard]] std::uint32_t Word(std::uint32_t offset) const;
    [[nodiscard]] const std::uint32_t* RingWord(std::uint32_t offset) const;
    [[nodiscard]] std::uint32_t* ReaderWord(std::uint32_t offset) const;
    // Waits until more than the minimum to copy waits, the ring ends, or the
    // read timeout has passed.
    void WaitForRecords(std::uint32_t read);
    // Copies [from, from + count) out and publishes the read offset as it goes.
    void CopyOut(std::uint8_t* out, std::uint32_t from, std::uint32_t count);
    void PublishRead(std::uint32_t read);

    std::mutex mutex_; // one read at a time
    EventHandle event_;
    const std::uint8_t* ring_ = nullptr;
    std::size_t ringBytes_ = 0;
    std::uint8_t* reader_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t read_ = 0;
};

} // namespace quillet::devmgr
