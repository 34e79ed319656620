#pragma once

// The list row of one captured packet: column 2 the hardware addresses
// ("0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff"), column 1 a one-line protocol
// summary ("TCP: 192.168.0.5(1032) > 10.0.0.1(80)").

#include "abi/capture_record.h"
#include "app/decode/decode_level.h"
#include "app/decode/packet_row.h"
#include "app/decode/packet_statistics.h"
#include "base/bytes.h"

namespace quillet {

// Fills columns 2 and 1 of `row` from one capture record and counts the
// protocols in `counters` (Ethernet, IP, ARP, TCP, UDP, ICMP, IGMP; the capture
// thread counts all packets and bytes itself). Pass nullptr as `counters` for a
// row re-created from a stored packet that was counted already.
//
// `captured` holds the captured bytes; only the first
// min(header.capturedLength, captured.size()) of them are read.
void FormatPacketRow(const CaptureRecordHeader& header, ByteView captured, PacketRow& row,
                     PacketStatistics* counters = &TrafficCounters());

// The same for a whole record as stored (header, then captured bytes from
// offset header length).
void FormatPacketRowFromRecord(ByteView record, PacketRow& row,
                               PacketStatistics* counters = &TrafficCounters());

// The row at a decoding level: Classic is FormatPacketRow above (every frame
// read as Ethernet II); Full starts from the record's link kind, also sets
// column 3 (Info, empty when there is nothing to say) and counts the full
// level's counters too.
void FormatPacketRow(const CaptureRecordHeader& header, ByteView captured, PacketRow& row,
                     PacketStatistics* counters, DecodeLevel level);
void FormatPacketRowFromRecord(ByteView record, PacketRow& row, PacketStatistics* counters,
                               DecodeLevel level);

} // namespace quillet
