#include "platform/ndis/capture_file_reader.h"

#include "platform/base/bytes.h"

#include <fstream>
#include <iterator>

namespace quillet::ndis_detail {

namespace {

constexpr std::size_t kGlobalHeaderSize = 24;
constexpr std::size_t kRecordHeaderSize = 16;

constexpr std::uint32_t kMagicMicros = 0xA1B2C3D4;
constexpr std::uint32_t kMagicNanos = 0xA1B23C4D;

std::uint32_t ByteSwap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

} // namespace

Result<CaptureFile> ParseCaptureFile(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < kGlobalHeaderSize)
        return Error{kCaptureFileBadFormat};
    const std::uint32_t magic = LoadLe32(bytes.data());
    bool swapped = false;
    bool nanos = false;
    if (magic == kMagicMicros || magic == kMagicNanos) {
        nanos = magic == kMagicNanos;
    } else if (ByteSwap32(magic) == kMagicMicros || ByteSwap32(magic) == kMagicNanos) {
        swapped = true;
        nanos = ByteSwap32(magic) == kMagicNanos;
    } else {
        return Error{kCaptureFileBadFormat};
    }
    auto u32 = [&](std::size_t offset) {
        const std::uint32_t v = LoadLe32(bytes.data() + offset);
        return swapped ? ByteSwap32(v) : v;
    };
    const std::uint16_t major = swapped ? LoadBe16(bytes.data() + 4) : LoadLe16(bytes.data() + 4);
    if (major != 2)
        return Error{kCaptureFileBadFormat};

    CaptureFile file;
    file.snapshotLength = u32(16);
    file.linkType = u32(20) & 0x0FFFFFFF; // the top bits carry FCS information
    std::size_t at = kGlobalHeaderSize;
    while (at < bytes.size()) {
        if (bytes.size() - at < kRecordHeaderSize) {
            file.truncated = true;
            break;
        }
        const std::uint32_t seconds = u32(at);
        const std::uint32_t fraction = u32(at + 4);
        const std::uint32_t captured = u32(at + 8);
        const std::uint32_t wire = u32(at + 12);
        const std::size_t data = at + kRecordHeaderSize;
        if (captured > kMaximumCapturedFrame || captured > bytes.size() - data) {
            file.truncated = true;
            break;
        }
        CaptureFileFrame frame;
        const std::uint64_t micros = nanos ? fraction / 1000u : fraction;
        frame.timestampMicros = static_cast<std::uint64_t>(seconds) * 1000000u + micros;
        frame.capturedLength = captured;
        frame.wireLength = wire < captured ? captured : wire;
        frame.offset = data;
        file.frames.push_back(frame);
        at = data + captured;
    }
    file.bytes = std::move(bytes);
    return file;
}

Result<CaptureFile> ReadCaptureFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error{kCaptureFileUnreadable};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        return Error{kCaptureFileUnreadable};
    return ParseCaptureFile(std::move(bytes));
}

} // namespace quillet::ndis_detail
