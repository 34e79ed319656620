#pragma once

// One stored packet: an exact copy of a capture record as it lay in the receive
// buffer, the 20-byte record header followed by the captured bytes.

#include "abi/capture_record.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillet {

class PacketEntry {
public:
    PacketEntry() = default;
    // Copies the record's first `size` bytes.
    PacketEntry(const std::uint8_t* record, std::size_t size) : bytes_(record, record + size) {}
    explicit PacketEntry(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Builds an entry from a header and the captured bytes; the header length
    // and the captured length are taken from `header`, the bytes are padded or
    // cut to the captured length.
    static PacketEntry FromParts(const CaptureRecordHeader& header,
                                 std::span<const std::uint8_t> captured);

    // Becomes a copy of the record's first `size` bytes, in the storage it has
    // when that is large enough.
    void Assign(const std::uint8_t* record, std::size_t size) {
        bytes_.assign(record, record + size);
    }

    [[nodiscard]] bool Empty() const { return bytes_.empty(); }
    [[nodiscard]] std::size_t Size() const { return bytes_.size(); }
    [[nodiscard]] const std::uint8_t* Data() const { return bytes_.data(); }
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // The record header fields read from the copy (0 when the copy is too short).
    [[nodiscard]] CaptureRecordHeader Header() const;
    [[nodiscard]] std::uint32_t CapturedLength() const;
    [[nodiscard]] std::uint16_t HeaderLength() const;

    // The captured bytes, from offset header length; never reaches past the copy,
    // whatever its length fields say.
    [[nodiscard]] std::span<const std::uint8_t> Captured() const;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace quillet
