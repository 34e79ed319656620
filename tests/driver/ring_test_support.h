#pragma once

// Helpers for the ring and binding tests: frames with a sequence number, a
// fixed clock, and a walk over the records a read returned.

#include "abi/capture_record.h"
#include "driver/capture_clock.h"
#include "driver/record_ring.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillet::driver::testing {

class FixedClock final : public RecordClock {
public:
    CaptureTime Now() override { return {1700000000, 250000}; }
};

// A frame of `length` bytes (at least 4): bytes 0-3 hold `sequence`
// big-endian, byte i >= 4 holds (sequence + i) & 0xFF.
inline std::vector<std::uint8_t> SequencedFrame(std::uint32_t sequence, std::uint32_t length) {
    std::vector<std::uint8_t> frame(length);
    StoreBe32(frame.data(), sequence);
    for (std::uint32_t i = 4; i < length; ++i)
        frame[i] = static_cast<std::uint8_t>(sequence + i);
    return frame;
}

// True when `bytes` are the first bytes of SequencedFrame(sequence, ...).
inline bool IsSequencedFramePrefix(std::span<const std::uint8_t> bytes, std::uint32_t sequence) {
    for (std::uint32_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t want = i < 4 ? static_cast<std::uint8_t>(sequence >> (24 - 8 * i))
                                        : static_cast<std::uint8_t>(sequence + i);
        if (bytes[i] != want)
            return false;
    }
    return true;
}

// Indicates a whole frame in one buffer: a `headerLength`-byte header and the
// rest as lookahead right behind it.
inline Indication WholeFrame(std::span<const std::uint8_t> frame, std::uint32_t headerLength = 14) {
    Indication indication;
    indication.header = frame.data();
    indication.headerLength = headerLength;
    indication.lookahead = frame.data() + headerLength;
    indication.lookaheadLength = static_cast<std::uint32_t>(frame.size()) - headerLength;
    indication.packetSize = indication.lookaheadLength;
    return indication;
}

inline std::uint32_t IndicateFrame(RecordRing& ring, std::span<const std::uint8_t> frame,
                                   std::uint32_t headerLength = 14) {
    FixedClock clock;
    return ring.Indicate(WholeFrame(frame, headerLength), clock);
}

// One frame of a batch: stored without waking the reader.
inline std::uint32_t StoreFrame(RecordRing& ring, std::span<const std::uint8_t> frame,
                                RoomWait wait = RoomWait::Never) {
    FixedClock clock;
    return ring.Store(WholeFrame(frame), clock, wait);
}

struct Record {
    CaptureRecordHeader header;
    std::vector<std::uint8_t> bytes;
};

// Walks the records of a read. Records that do not fit whole fail the test
// through an empty result with `ok` false.
inline std::vector<Record> WalkRecords(std::span<const std::uint8_t> data, bool* ok = nullptr) {
    std::vector<Record> records;
    std::size_t position = 0;
    bool good = true;
    while (position < data.size()) {
        if (data.size() - position < kCaptureRecordHeaderSize) {
            good = false;
            break;
        }
        Record record;
        record.header = LoadCaptureRecordHeader(data.data() + position);
        const std::uint64_t stride = CaptureRecordStride(record.header.capturedLength);
        if (stride > data.size() - position) {
            good = false;
            break;
        }
        const std::uint8_t* bytes = data.data() + position + kCaptureRecordHeaderSize;
        record.bytes.assign(bytes, bytes + record.header.capturedLength);
        records.push_back(std::move(record));
        position += stride;
    }
    if (ok != nullptr)
        *ok = good;
    return records;
}

} // namespace quillet::driver::testing
