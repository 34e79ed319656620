#include "cli/packet_printer.h"

#include "app/decode/format_packet_row.h"
#include "app/decode/packet_statistics.h"

namespace quillet::cli {

PacketPrinter::PacketPrinter(const CliOptions& o, PacketFormatter& formatter)
    : formatter_(formatter), level_(o.decode), rowTexts_(formatter.NeedsRowTexts()),
      counts_(o.stats) {}

void PacketPrinter::Decode(const CaptureRecordHeader& header,
                           std::span<const std::uint8_t> captured) {
    row_.Clear();
    // Only --stats reads the counters: without it nothing is counted, so a
    // live capture's printing thread never shares their cache line with the
    // capture thread, which counts every packet.
    if (rowTexts_ || counts_)
        FormatPacketRow(header, ByteView(captured), row_, counts_ ? &TrafficCounters() : nullptr,
                        level_);
}

void PacketPrinter::Append(std::string& out, ShownPacket packet) {
    packet.summary = row_.summary;
    packet.addresses = row_.mac;
    packet.info = row_.info;
    formatter_.Append(out, packet);
}

} // namespace quillet::cli
