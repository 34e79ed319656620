#pragma once

// The detail listing of one stored packet: the header line with time and
// length, the Ethernet, network and transport lines, then the hex dump.

#include "abi/capture_record.h"
#include "app/decode/decode_level.h"
#include "app/decode/detail_lines.h"
#include "base/bytes.h"

#include <cstdint>

namespace quillet {

// `record` is a stored packet (PacketEntry): the 20-byte record header, then
// the captured bytes from offset header length. A record too short for its
// header gives the single line "Packet record truncated"; captured bytes that
// the record does not hold are not read.
void FormatPacketDetails(ByteView record, DetailLines& lines);

// The same from a header and the captured bytes (at most
// min(header.capturedLength, captured.size()) of them are read).
void FormatPacketDetails(const CaptureRecordHeader& header, ByteView captured, DetailLines& lines);

// As above with a given local time-zone offset in seconds instead of the
// current one (LocalZoneOffset()).
void FormatPacketDetails(const CaptureRecordHeader& header, ByteView captured, DetailLines& lines,
                         std::int64_t zoneOffset);

// The listing at a decoding level: Classic is the system's listing above
// (every frame read as Ethernet II); Full starts from the record's link kind
// and adds its sections (VLAN tags, IPv6, ICMPv6, the application's) before
// the hex dump.
void FormatPacketDetails(ByteView record, DetailLines& lines, DecodeLevel level);
void FormatPacketDetails(const CaptureRecordHeader& header, ByteView captured, DetailLines& lines,
                         std::int64_t zoneOffset, DecodeLevel level);

} // namespace quillet
