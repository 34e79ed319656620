#include "app/ui/capture_file_open.h"

#include "app/capture/capture_session.h"
#include "app/capture/list_row_writer.h"
#include "app/capture/packet_entry.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/packet_statistics.h"
#include "capfile/capture_file_reader.h"

#include <limits>

namespace quillet::ui {

OpenedFile LoadCaptureFile(CaptureSession& session, const std::string& path) {
    OpenedFile result;
    auto reader = capfile::CaptureFileReader::Open(path);
    if (!reader) {
        result.problem = capfile::CaptureFileErrorText(reader.ErrorCode());
        return result;
    }
    if (reader->IsStream()) {
        result.problem = "not a regular file (a capture stream is an adapter: -i " + path + ")";
        return result;
    }
    result.opened = true;
    session.ClearView();

    PacketStore& store = session.Store();
    capfile::Packet packet;
    std::uint32_t number = 0;
    for (;;) {
        const capfile::ReadStatus status = reader->Next(&packet);
        if (status == capfile::ReadStatus::End)
            break;
        if (status != capfile::ReadStatus::Packet) {
            result.problem = capfile::CaptureFileErrorText(reader->ErrorCode());
            break;
        }
        CaptureRecordHeader header;
        // Record times are 32-bit seconds, as the capture files the program writes.
        header.seconds = static_cast<std::uint32_t>(packet.seconds);
        header.microseconds = packet.Microseconds();
        header.capturedLength = packet.CapturedLength();
        header.wireLength = packet.wireLength;
        header.link = packet.link;
        PacketEntry entry = PacketEntry::FromParts(header, packet.bytes);
        // Counted as the capture thread counts a packet: the protocols through the row
        // formatter, then the packet and its record's bytes.
        ListRow texts;
        ListRowWriter writer(nullptr, -1, &texts);
        FormatPacketRowFromRecord(ByteView(entry.Bytes()), writer, &TrafficCounters(),
                                  session.Flags().decodeLevel.load());
        TrafficCounters().CountPacket(static_cast<std::uint32_t>(entry.Size()));
        store.AddPacket(number, std::move(entry));
        ++result.packets;
        if (number == std::numeric_limits<std::uint32_t>::max())
            break;
        ++number;
    }
    session.SetPacketNumber(number);
    result.kept = store.PacketCount();
    return result;
}

} // namespace quillet::ui
