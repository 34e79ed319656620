#include "capfile/pcapng_format.h"

#include "base/bytes.h"

namespace quillet::capfile {
namespace {

constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kOptionEnd = 0;
constexpr std::uint16_t kOptionTimeResolution = 9;
constexpr std::uint16_t kOptionTimeOffset = 14;

std::uint16_t Load16(bool be, const std::uint8_t* p) {
    return be ? LoadBe16(p) : LoadLe16(p);
}
std::uint32_t Load32(bool be, const std::uint8_t* p) {
    return be ? LoadBe32(p) : LoadLe32(p);
}
std::uint64_t Load64(bool be, const std::uint8_t* p) {
    return be ? (static_cast<std::uint64_t>(LoadBe32(p)) << 32) | LoadBe32(p + 4) : LoadLe64(p);
}

constexpr std::uint32_t Padded(std::uint32_t n) {
    return (n + 3u) & ~3u;
}

} // namespace

bool IsPcapngMagic(const std::uint8_t* p) {
    return LoadLe32(p) == kBlockSectionHeader;
}

std::optional<bool> SectionByteOrder(const std::uint8_t* bytes) {
    if (LoadLe32(bytes + 8) == kByteOrderMagic)
        return false;
    if (LoadBe32(bytes + 8) == kByteOrderMagic)
        return true;
    return std::nullopt;
}

std::optional<std::uint16_t> ParseSectionHeader(std::span<const std::uint8_t> block, bool be) {
    if (block.size() < kSmallestSectionHeader)
        return std::nullopt;
    return Load16(be, block.data() + 12);
}

std::optional<PcapngInterface> ParseInterface(std::span<const std::uint8_t> block, bool be) {
    // Header 8, link type 2, reserved 2, snapshot length 4, options, length 4.
    if (block.size() < 20)
        return std::nullopt;
    PcapngInterface itf;
    itf.linkType = Load16(be, block.data() + 8);
    itf.snapshotLength = Load32(be, block.data() + 12);
    const std::size_t end = block.size() - 4;
    std::size_t at = 16;
    while (at + 4 <= end) {
        const std::uint16_t code = Load16(be, block.data() + at);
        const std::uint16_t length = Load16(be, block.data() + at + 2);
        at += 4;
        if (code == kOptionEnd || length > end - at)
            break;
        const std::uint8_t* value = block.data() + at;
        if (code == kOptionTimeResolution && length >= 1) {
            itf.units.powerOfTwo = (value[0] & 0x80) != 0;
            itf.units.exponent = value[0] & 0x7F;
        } else if (code == kOptionTimeOffset && length >= 8) {
            itf.units.offsetSeconds = static_cast<std::int64_t>(Load64(be, value));
        }
        at += Padded(length);
    }
    // 10^19 and 2^63 are the largest units that 64 bits can hold.
    if (itf.units.exponent > (itf.units.powerOfTwo ? 63 : 19))
        return std::nullopt;
    return itf;
}

std::optional<PcapngPacket> ParseEnhancedPacket(std::span<const std::uint8_t> block, bool be) {
    // Header 8, interface 4, time 8, captured 4, wire 4, data, options, length 4.
    constexpr std::size_t kFixed = 28;
    if (block.size() < kFixed + 4)
        return std::nullopt;
    PcapngPacket p;
    p.interfaceIndex = Load32(be, block.data() + 8);
    p.ticks = (static_cast<std::uint64_t>(Load32(be, block.data() + 12)) << 32) |
              Load32(be, block.data() + 16);
    p.hasTime = true;
    const std::uint32_t captured = Load32(be, block.data() + 20);
    p.wireLength = Load32(be, block.data() + 24);
    if (captured > block.size() - kFixed - 4)
        return std::nullopt;
    p.bytes = block.subspan(kFixed, captured);
    return p;
}

std::optional<PcapngPacket> ParseSimplePacket(std::span<const std::uint8_t> block, bool be,
                                              std::uint32_t snapshotLength) {
    // Header 8, wire length 4, data, length 4.
    constexpr std::size_t kFixed = 12;
    if (block.size() < kFixed + 4)
        return std::nullopt;
    PcapngPacket p;
    p.wireLength = Load32(be, block.data() + 8);
    std::size_t captured = block.size() - kFixed - 4;
    if (p.wireLength < captured)
        captured = p.wireLength;
    if (snapshotLength != 0 && snapshotLength < captured)
        captured = snapshotLength;
    p.bytes = block.subspan(kFixed, captured);
    return p;
}

void TicksToTime(const TimeUnits& units, std::uint64_t ticks, std::uint64_t* seconds,
                 std::uint32_t* nanoseconds) {
    std::uint64_t perSecond = 1;
    if (units.powerOfTwo) {
        perSecond <<= units.exponent;
    } else {
        for (std::uint8_t i = 0; i < units.exponent; ++i)
            perSecond *= 10;
    }
    const std::uint64_t whole = ticks / perSecond;
    const std::uint64_t rest = ticks % perSecond;
    *nanoseconds =
        static_cast<std::uint32_t>(static_cast<unsigned __int128>(rest) * 1000000000u / perSecond);
    const std::int64_t offset = units.offsetSeconds;
    if (offset < 0 && whole < static_cast<std::uint64_t>(-(offset + 1)) + 1)
        *seconds = 0; // before 1970: shown as its start
    else
        *seconds = whole + static_cast<std::uint64_t>(offset);
}

} // namespace quillet::capfile
