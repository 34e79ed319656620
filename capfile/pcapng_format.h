#pragma once

// The pcapng layout: a file of blocks, each "type, total length, body, total
// length" with the lengths a multiple of 4. A section header block (SHB)
// starts each section and fixes its byte order; interface description blocks
// (IDB) number the section's interfaces from 0; enhanced packet blocks (EPB)
// name their interface, simple packet blocks (SPB) belong to interface 0.
// Every other block is stepped over.

#include "capfile/capture_packet.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quillet::capfile {

inline constexpr std::uint32_t kBlockSectionHeader = 0x0A0D0D0A;
inline constexpr std::uint32_t kBlockInterface = 1;
inline constexpr std::uint32_t kBlockSimplePacket = 3;
inline constexpr std::uint32_t kBlockEnhancedPacket = 6;
// Type and total length; the section header needs its byte-order magic too.
inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::size_t kSectionProbeSize = 12;
inline constexpr std::size_t kSmallestBlock = 12;
inline constexpr std::size_t kSmallestSectionHeader = 28;

[[nodiscard]] bool IsPcapngMagic(const std::uint8_t* first4);

// The byte order of the section whose first 12 bytes are at `bytes` (true:
// big-endian), nullopt when its byte-order magic is neither.
[[nodiscard]] std::optional<bool> SectionByteOrder(const std::uint8_t* bytes);

// How one interface's time stamps count: units of 10^-exponent or
// 2^-exponent seconds, plus a whole-second offset.
struct TimeUnits {
    bool powerOfTwo = false;
    std::uint8_t exponent = 6;
    std::int64_t offsetSeconds = 0;
};

struct PcapngInterface {
    std::uint16_t linkType = 0;
    std::uint32_t snapshotLength = 0; // 0: no limit
    TimeUnits units;
};

// A whole section header block: the section's major version, or nullopt.
[[nodiscard]] std::optional<std::uint16_t> ParseSectionHeader(std::span<const std::uint8_t> block,
                                                              bool bigEndian);

// A whole interface description block, or nullopt when it is too short or its
// time resolution cannot be represented.
[[nodiscard]] std::optional<PcapngInterface> ParseInterface(std::span<const std::uint8_t> block,
                                                            bool bigEndian);

struct PcapngPacket {
    std::uint32_t interfaceIndex = 0;
    std::uint64_t ticks = 0; // in the interface's units
    bool hasTime = false;    // simple packet blocks carry none
    std::uint32_t wireLength = 0;
    std::span<const std::uint8_t> bytes;
};

// A whole enhanced packet block; nullopt when the captured length passes the
// block's end.
[[nodiscard]] std::optional<PcapngPacket> ParseEnhancedPacket(std::span<const std::uint8_t> block,
                                                              bool bigEndian);
// A whole simple packet block; the captured bytes are what the block holds,
// at most the wire length and the interface's snapshot length.
[[nodiscard]] std::optional<PcapngPacket> ParseSimplePacket(std::span<const std::uint8_t> block,
                                                            bool bigEndian,
                                                            std::uint32_t snapshotLength);

// Seconds and nanoseconds since 1970 for a time stamp in `units`.
void TicksToTime(const TimeUnits& units, std::uint64_t ticks, std::uint64_t* seconds,
                 std::uint32_t* nanoseconds);

} // namespace quillet::capfile
