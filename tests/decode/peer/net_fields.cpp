// Prints, for every frame of a capture file, the network fields the full
// decoding level shows, as tab-separated fields in the order the peer
// comparison asks tshark for them:
//
//   number  source  destination  source-port  destination-port  vlan-id  icmpv6-type
//
// Addresses and ports are read back from the row's summary column
// ("UDP: fe80::1(546) > ff02::1:2(547)"), the VLAN id (of the outer tag) and
// the ICMPv6 type from the detail lines ("   ID: 100", "   Type: 135 ...").
// A field the frame does not have is empty.
//
//   net_fields FILE

#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "capfile/capture_file_reader.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

struct Row final : quillet::PacketRow {
    std::string summary;
    void SetColumnText(int column, std::string_view text) override {
        if (column == quillet::kSummaryColumn)
            summary.assign(text);
    }
};

// "addr(port)" or "addr".
void Split(std::string_view side, std::string& address, std::string& port) {
    const std::size_t open = side.rfind('(');
    if (open != std::string_view::npos && side.back() == ')') {
        address.assign(side.substr(0, open));
        port.assign(side.substr(open + 1, side.size() - open - 2));
    } else {
        address.assign(side);
        port.clear();
    }
}

// The number after `prefix` at the start of `line`.
std::string NumberAfter(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix))
        return {};
    std::string_view rest = line.substr(prefix.size());
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9')
        ++n;
    return std::string(rest.substr(0, n));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: net_fields FILE\n");
        return 2;
    }
    auto reader = quillet::capfile::CaptureFileReader::Open(argv[1]);
    if (!reader) {
        std::fprintf(stderr, "net_fields: %s: %s\n", argv[1],
                     quillet::capfile::CaptureFileErrorText(reader.ErrorCode()).c_str());
        return 1;
    }
    quillet::capfile::Packet packet;
    quillet::DetailLines lines;
    Row row;
    std::uint32_t number = 0;
    while (reader->Next(&packet) == quillet::capfile::ReadStatus::Packet) {
        ++number;
        quillet::CaptureRecordHeader header;
        header.capturedLength = packet.CapturedLength();
        header.wireLength = packet.wireLength;
        header.link = packet.link;
        row.summary.clear();
        quillet::FormatPacketRow(header, quillet::ByteView(packet.bytes), row, nullptr,
                                 quillet::DecodeLevel::Full);
        std::string source, destination, sourcePort, destinationPort;
        const std::size_t colon = row.summary.find(": ");
        const std::string_view label = std::string_view(row.summary).substr(0, colon);
        if (colon != std::string::npos && !label.starts_with("ARP")) {
            const std::string_view rest = std::string_view(row.summary).substr(colon + 2);
            const std::size_t arrow = rest.find(" > ");
            if (arrow != std::string_view::npos) {
                Split(rest.substr(0, arrow), source, sourcePort);
                Split(rest.substr(arrow + 3), destination, destinationPort);
            }
        }
        lines.Clear();
        quillet::FormatPacketDetails(header, quillet::ByteView(packet.bytes), lines, 0,
                                     quillet::DecodeLevel::Full);
        std::string vlan, icmpv6;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (vlan.empty() && (lines[i] == "802.1Q VLAN:" || lines[i] == "802.1ad VLAN:"))
                vlan = NumberAfter(lines[i + 1], "   ID: ");
            if (icmpv6.empty() && lines[i] == "ICMPv6 Header:")
                icmpv6 = NumberAfter(lines[i + 1], "   Type: ");
        }
        std::printf("%u\t%s\t%s\t%s\t%s\t%s\t%s\n", number, source.c_str(), destination.c_str(),
                    sourcePort.c_str(), destinationPort.c_str(), vlan.c_str(), icmpv6.c_str());
    }
    return 0;
}
