#pragma once

// The full decoding level over one frame: its list row with the Info column
// and its detail listing after the header line. The frames the classic level
// decodes (untagged Ethernet with IPv4 or ARP) go through the classic
// decoders, so their columns 1 and 2 and their lines up to the application's
// sections are the system's own.

#include "abi/capture_record.h"
#include "app/decode/decode_context.h"
#include "app/decode/packet_row.h"
#include "app/decode/packet_statistics.h"
#include "base/bytes.h"

namespace quillet::decode_detail {

// `frame` holds the captured bytes (already cut to the captured length).
void FormatFullRow(const CaptureRecordHeader& header, ByteView frame, PacketRow& row,
                   PacketStatistics* counters);

// Appends the link, network, transport and application lines and the hex
// dump of `frame` to ctx.lines.
void FormatFullDetails(DecodeContext& ctx, LinkKind link, ByteView frame, std::uint32_t wireLength);

} // namespace quillet::decode_detail
