#pragma once

// What can go wrong opening or reading a capture file. A failure of the
// operating system keeps its errno value (ENOENT, EACCES, EISDIR ...); the
// problems of the file's contents have codes of their own above every errno
// value.

#include <cstdint>
#include <string>

namespace quillet::capfile {

inline constexpr std::uint32_t kFormatErrorBase = 0x10000;

enum FormatError : std::uint32_t {
    // Nothing at all: not even the first bytes of a header.
    EmptyFile = kFormatErrorBase + 1,
    // Neither a classic libpcap file nor a pcapng section.
    NotCaptureFile,
    // A classic file of a major version other than 2, a pcapng section of one
    // other than 1.
    UnsupportedVersion,
    // A link type no decoder reads: other than Ethernet, Linux cooked v1/v2,
    // raw IP (IPv4, IPv6) and loopback (classic header or interface block).
    NotEthernet,
    // A length field that cannot be right: a record longer than any frame, a
    // block whose lengths disagree, a packet of an interface never described.
    DamagedRecord,
    // The file ends inside a header, record or block.
    Truncated,
};

// True for a code of the file's contents, false for an errno value.
[[nodiscard]] constexpr bool IsFormatError(std::uint32_t code) {
    return code > kFormatErrorBase;
}

// The reason as text: strerror for an errno value, else one of the reader's
// own sentences ("the file ends inside a record", ...).
[[nodiscard]] std::string CaptureFileErrorText(std::uint32_t code);

} // namespace quillet::capfile
