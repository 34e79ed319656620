#include "app/capture/packet_entry.h"

#include <algorithm>

namespace quillet {

PacketEntry PacketEntry::FromParts(const CaptureRecordHeader& header,
                                   std::span<const std::uint8_t> captured) {
    const std::size_t headerLength = std::max<std::size_t>(header.headerLength, 18);
    // Never shorter than the 20 header bytes the store writes.
    std::vector<std::uint8_t> bytes(
        std::max<std::size_t>(headerLength + header.capturedLength, kCaptureRecordHeaderSize), 0);
    StoreCaptureRecordHeader(bytes.data(), header);
    const std::size_t n = std::min<std::size_t>(captured.size(), header.capturedLength);
    std::copy_n(captured.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(headerLength));
    return PacketEntry(std::move(bytes));
}

CaptureRecordHeader PacketEntry::Header() const {
    if (bytes_.size() < kCaptureRecordHeaderSize)
        return CaptureRecordHeader{0, 0, 0, 0, 0};
    return LoadCaptureRecordHeader(bytes_.data());
}

std::uint32_t PacketEntry::CapturedLength() const {
    return bytes_.size() < 12 ? 0 : LoadLe32(bytes_.data() + 8);
}

std::uint16_t PacketEntry::HeaderLength() const {
    return bytes_.size() < 18 ? 0 : LoadLe16(bytes_.data() + 16);
}

std::span<const std::uint8_t> PacketEntry::Captured() const {
    const std::size_t start = HeaderLength();
    if (start == 0 || start >= bytes_.size())
        return {};
    const std::size_t available = bytes_.size() - start;
    return std::span<const std::uint8_t>(bytes_).subspan(
        start, std::min<std::size_t>(available, CapturedLength()));
}

} // namespace quillet
