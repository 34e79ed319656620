#pragma once

// The classic libpcap layout: a 24-byte global header (magic, version, zone,
// accuracy, snapshot length, link type), then per packet a 16-byte record
// header (seconds, fraction, captured length, wire length) and the bytes.
// Either byte order; the magic tells microsecond or nanosecond fractions.

#include "capfile/capture_packet.h"

#include <cstdint>
#include <optional>

namespace quillet::capfile {

inline constexpr std::size_t kClassicHeaderSize = 24;
inline constexpr std::size_t kClassicRecordHeaderSize = 16;

// True when the first four bytes are one of the classic magics.
[[nodiscard]] bool IsClassicMagic(const std::uint8_t* first4);

struct ClassicHeader {
    bool bigEndian = false;
    bool nanoseconds = false;
    std::uint32_t snapshotLength = 0;
    std::uint32_t linkType = 0; // the low 16 bits of the field
    LinkKind link = LinkKind::Ethernet;
};

// The global header's fields, or the error (NotCaptureFile,
// UnsupportedVersion, NotEthernet) in `*error`.
[[nodiscard]] std::optional<ClassicHeader> ParseClassicHeader(const std::uint8_t* bytes,
                                                              std::uint32_t* error);

struct ClassicRecord {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    std::uint32_t capturedLength = 0;
    std::uint32_t wireLength = 0; // as the file says
};

// The 16-byte record header at `bytes`.
[[nodiscard]] ClassicRecord ParseClassicRecord(const ClassicHeader& header,
                                               const std::uint8_t* bytes);

} // namespace quillet::capfile
