#pragma once

// Hand-made frames for the decoder tests: Ethernet II, IPv4, ARP, TCP, UDP
// and ICMP headers with the fields the tests name, and checksums computed here,
// independently of the decoders' own checksum code.

#include "app/decode/detail_lines.h"
#include "app/decode/packet_row.h"
#include "app/decode/packet_statistics.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::test {

using Bytes = std::vector<std::uint8_t>;

struct Mac {
    std::uint8_t b[6];
};
struct Ip4 {
    std::uint8_t b[4];
};

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Repeat(std::uint8_t value, std::size_t count);
// The first `count` bytes.
Bytes Prefix(const Bytes& bytes, std::size_t count);

Bytes Ethernet(Mac destination, Mac source, std::uint16_t type, const Bytes& payload);

struct Ipv4Fields {
    std::uint8_t protocol = 6;
    Ip4 source{{192, 168, 0, 5}};
    Ip4 destination{{10, 0, 0, 1}};
    Bytes options;              // appended to the 20 fixed bytes (a multiple of 4)
    std::uint16_t fragment = 0; // bytes 6-7
    int totalLength = -1;       // -1: header plus payload
    std::uint8_t version = 4;

    Ipv4Fields& Protocol(std::uint8_t v) { return protocol = v, *this; }
    Ipv4Fields& Source(Ip4 v) { return source = v, *this; }
    Ipv4Fields& Destination(Ip4 v) { return destination = v, *this; }
    Ipv4Fields& Options(Bytes v) { return options = std::move(v), *this; }
    Ipv4Fields& Fragment(std::uint16_t v) { return fragment = v, *this; }
    Ipv4Fields& TotalLength(int v) { return totalLength = v, *this; }
    Ipv4Fields& Version(std::uint8_t v) { return version = v, *this; }
};
inline Ipv4Fields Ip(std::uint8_t protocol) {
    return Ipv4Fields().Protocol(protocol);
}
// An IPv4 header (with a correct header checksum) followed by `payload`.
Bytes Ipv4(const Ipv4Fields& f, const Bytes& payload);

struct TcpFields {
    std::uint16_t sourcePort = 1032;
    std::uint16_t destinationPort = 80;
    std::uint32_t seq = 0;
    std::uint32_t ack = 0;
    std::uint8_t flags = 0;
    std::uint16_t urgent = 0;

    TcpFields& Ports(std::uint16_t s, std::uint16_t d) {
        return sourcePort = s, destinationPort = d, *this;
    }
    TcpFields& Seq(std::uint32_t v) { return seq = v, *this; }
    TcpFields& Ack(std::uint32_t v) { return ack = v, *this; }
    TcpFields& Flags(std::uint8_t v) { return flags = v, *this; }
    TcpFields& Urgent(std::uint16_t v) { return urgent = v, *this; }
};
Bytes TcpHeader(const TcpFields& f, const Bytes& data);
Bytes UdpHeader(std::uint16_t sourcePort, std::uint16_t destinationPort, const Bytes& data);
Bytes IcmpHeader(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq);

// Writes the TCP (offset 16) or UDP (offset 6) checksum of `segment` for the
// pseudo-header of `source`, `destination` and `protocol`.
void SetTransportChecksum(Bytes& segment, Ip4 source, Ip4 destination, std::uint8_t protocol);

// The one's-complement sum computed as the sum of all 16-bit words modulo
// 0xffff (a different route from the decoder's fold).
std::uint16_t ReferenceChecksum(const Bytes& bytes);

Bytes Arp(std::uint16_t hardwareType, std::uint16_t operation, const Bytes& senderHw, Ip4 senderIp,
          const Bytes& targetHw, Ip4 targetIp);

inline const Mac kMacA{{0x00, 0x0a, 0x95, 0x9d, 0x68, 0x16}};
inline const Mac kBroadcast{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};

// The resolver the tests run with: 10.77.0.N is "hostN.lan", 10.77.1.1
// "printer.lan", 10.79.0.N "nodeN.lan", every other address has no name. No test asks a real
// resolver.
std::optional<std::string> TestHostName(const std::uint8_t* address);

// A row that remembers what was set in each column.
struct RecordingRow : PacketRow {
    std::string columns[4];
    bool set[4] = {false, false, false, false};
    void SetColumnText(int column, std::string_view text) override {
        columns[column] = std::string(text);
        set[column] = true;
    }
};

// The lines of a listing before its hex dump (which starts with a line " ").
std::vector<std::string> BeforeDump(const DetailLines& lines);
// The hex dump lines of a listing, the leading " " line included.
std::vector<std::string> DumpOf(const DetailLines& lines);

// Lists a frame with the time-zone offset 0 and timestamp 0.
DetailLines ListFrame(const Bytes& frame, std::uint32_t wireLength);
DetailLines ListFrame(const Bytes& frame);

// Formats a row of a frame, counting in `counters`.
RecordingRow RowOf(const Bytes& frame, std::uint32_t wireLength, PacketStatistics* counters);

} // namespace quillet::test
