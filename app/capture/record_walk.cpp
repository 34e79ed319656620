#include "app/capture/record_walk.h"

namespace quillet {

std::optional<WalkedRecord> RecordWalker::Next() {
    if (stopped_ || offset_ >= batch_.size())
        return std::nullopt;
    const std::size_t left = batch_.size() - offset_;
    if (left < kCaptureRecordHeaderSize) {
        stopped_ = true;
        return std::nullopt;
    }
    WalkedRecord r;
    r.offset = offset_;
    r.header = LoadCaptureRecordHeader(batch_.data() + offset_);
    const std::uint64_t headerLength = r.header.headerLength;
    const std::uint64_t size = headerLength + r.header.capturedLength;
    if (headerLength < kCaptureRecordHeaderSize || size > left) {
        stopped_ = true;
        return std::nullopt;
    }
    r.all = batch_.subspan(offset_, static_cast<std::size_t>(size));
    r.captured = r.all.subspan(static_cast<std::size_t>(headerLength));
    // The next record starts on the next 4-byte boundary; past the end of the
    // batch simply ends the walk.
    const std::uint64_t next = (offset_ + size + 3) & ~static_cast<std::uint64_t>(3);
    offset_ = next > batch_.size() ? batch_.size() : static_cast<std::size_t>(next);
    return r;
}

} // namespace quillet
