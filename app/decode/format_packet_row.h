#pragma once

// The list row of one captured packet: column 2 the hardware addresses
// ("0:a:95:9d:68:16 > ff:ff:ff:ff:ff:ff"), column 1 a one-line protocol
// summary ("TCP: 192.168.0.5(1032) > 10.0.0.1(80)").

#include "app/decode/packet_row.h"
#include "app/decode/packet_statistics.h"
#include "abi/capture_record.h"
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

} // namespace quillet
