#pragma once

// Walks a batch of capture records as the driver delivers them: each record is
// a 20-byte header and the captured bytes from offset header length, the next
// record starting at (offset + header length + captured length + 3) & ~3.
//
// The walk trusts no length: it stops at a record whose header does not fit,
// whose header length is below 20, or whose bytes would run past the bytes
// received.

#include "abi/capture_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillet {

struct WalkedRecord {
    std::size_t offset = 0;            // where the record starts in the batch
    CaptureRecordHeader header;        // as read from the record
    std::span<const std::uint8_t> all; // header length + captured length bytes
    std::span<const std::uint8_t> captured;
};

class RecordWalker {
public:
    explicit RecordWalker(std::span<const std::uint8_t> batch) : batch_(batch) {}

    // The next whole record, or nullopt at the end of the batch or at a record
    // that does not hold together (then Stopped() is true).
    std::optional<WalkedRecord> Next();

    // True when the walk ended at a malformed record before the end of the batch.
    [[nodiscard]] bool Stopped() const { return stopped_; }

private:
    std::span<const std::uint8_t> batch_;
    std::size_t offset_ = 0;
    bool stopped_ = false;
};

} // namespace quillet
