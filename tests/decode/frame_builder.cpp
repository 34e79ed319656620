#include "tests/decode/frame_builder.h"

#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/host_name_resolver.h"
#include "abi/capture_record.h"

#include <algorithm>

namespace quillet::test {
namespace {

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v >> 16));
    Put16(b, at + 2, static_cast<std::uint16_t>(v));
}

const bool kResolverInstalled = (SetHostNameResolver(&TestHostName), true);

} // namespace

std::optional<std::string> TestHostName(const std::uint8_t* a) {
    if (a[0] == 10 && a[1] == 77 && a[2] == 0)
        return "host" + std::to_string(a[3]) + ".lan";
    if (a[0] == 10 && a[1] == 77 && a[2] == 1 && a[3] == 1)
        return std::string("printer.lan");
    if (a[0] == 10 && a[1] == 79 && a[2] == 0)
        return "node" + std::to_string(a[3]) + ".lan";
    return std::nullopt;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

Bytes Ethernet(Mac destination, Mac source, std::uint16_t type, const Bytes& payload) {
    Bytes b(14);
    std::copy_n(destination.b, 6, b.begin());
    std::copy_n(source.b, 6, b.begin() + 6);
    Put16(b, 12, type);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::uint16_t ReferenceChecksum(const Bytes& bytes) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        total += (i % 2 == 0) ? static_cast<std::uint64_t>(bytes[i]) << 8 : bytes[i];
    std::uint64_t folded = total % 0xffff;
    if (folded == 0 && total != 0)
        folded = 0xffff;
    return static_cast<std::uint16_t>(0xffff - folded);
}

Bytes Ipv4(const Ipv4Fields& f, const Bytes& payload) {
    std::size_t headerLength = 20 + f.options.size();
    Bytes h(20);
    h[0] = static_cast<std::uint8_t>((f.version << 4) | (headerLength / 4));
    std::size_t total = f.totalLength >= 0 ? static_cast<std::size_t>(f.totalLength)
                                           : headerLength + payload.size();
    Put16(h, 2, static_cast<std::uint16_t>(total));
    Put16(h, 4, 0x1234);
    Put16(h, 6, f.fragment);
    h[8] = 64;
    h[9] = f.protocol;
    std::copy_n(f.source.b, 4, h.begin() + 12);
    std::copy_n(f.destination.b, 4, h.begin() + 16);
    h.insert(h.end(), f.options.begin(), f.options.end());
    Put16(h, 10, ReferenceChecksum(h));
    h.insert(h.end(), payload.begin(), payload.end());
    return h;
}

Bytes TcpHeader(const TcpFields& f, const Bytes& data) {
    Bytes t(20);
    Put16(t, 0, f.sourcePort);
    Put16(t, 2, f.destinationPort);
    Put32(t, 4, f.seq);
    Put32(t, 8, f.ack);
    t[12] = 5 << 4;
    t[13] = f.flags;
    Put16(t, 14, 8192);
    Put16(t, 18, f.urgent);
    t.insert(t.end(), data.begin(), data.end());
    return t;
}

Bytes UdpHeader(std::uint16_t sourcePort, std::uint16_t destinationPort, const Bytes& data) {
    Bytes u(8);
    Put16(u, 0, sourcePort);
    Put16(u, 2, destinationPort);
    Put16(u, 4, static_cast<std::uint16_t>(8 + data.size()));
    u.insert(u.end(), data.begin(), data.end());
    return u;
}

Bytes IcmpHeader(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq) {
    Bytes i(8);
    i[0] = type;
    i[1] = code;
    Put16(i, 4, id);
    Put16(i, 6, seq);
    Put16(i, 2, ReferenceChecksum(i));
    return i;
}

void SetTransportChecksum(Bytes& segment, Ip4 source, Ip4 destination, std::uint8_t protocol) {
    std::size_t at = protocol == 6 ? 16 : 6;
    Put16(segment, at, 0);
    Bytes pseudo = {source.b[0],
                    source.b[1],
                    source.b[2],
                    source.b[3],
                    destination.b[0],
                    destination.b[1],
                    destination.b[2],
                    destination.b[3],
                    0,
                    protocol,
                    0,
                    0};
    Put16(pseudo, 10, static_cast<std::uint16_t>(segment.size()));
    std::uint16_t sum = ReferenceChecksum(Cat({pseudo, segment}));
    // 0 would mean "no checksum" to UDP; its one's-complement twin is 0xffff.
    if (protocol == 17 && sum == 0)
        sum = 0xffff;
    Put16(segment, at, sum);
}

Bytes Arp(std::uint16_t hardwareType, std::uint16_t operation, const Bytes& senderHw, Ip4 senderIp,
          const Bytes& targetHw, Ip4 targetIp) {
    Bytes a(8);
    Put16(a, 0, hardwareType);
    Put16(a, 2, 0x0800);
    a[4] = static_cast<std::uint8_t>(senderHw.size());
    a[5] = 4;
    Put16(a, 6, operation);
    a.insert(a.end(), senderHw.begin(), senderHw.end());
    a.insert(a.end(), senderIp.b, senderIp.b + 4);
    a.insert(a.end(), targetHw.begin(), targetHw.end());
    a.insert(a.end(), targetIp.b, targetIp.b + 4);
    return a;
}

std::vector<std::string> BeforeDump(const DetailLines& lines) {
    auto dump = std::find(lines.begin(), lines.end(), " ");
    return {lines.begin(), dump};
}

std::vector<std::string> DumpOf(const DetailLines& lines) {
    auto dump = std::find(lines.begin(), lines.end(), " ");
    return {dump, lines.end()};
}

DetailLines ListFrame(const Bytes& frame, std::uint32_t wireLength) {
    CaptureRecordHeader header;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = wireLength;
    DetailLines lines;
    FormatPacketDetails(header, ByteView(frame.data(), frame.size()), lines, 0);
    return lines;
}

DetailLines ListFrame(const Bytes& frame) {
    return ListFrame(frame, static_cast<std::uint32_t>(frame.size()));
}

RecordingRow RowOf(const Bytes& frame, std::uint32_t wireLength, PacketStatistics* counters) {
    CaptureRecordHeader header;
    header.capturedLength = static_cast<std::uint32_t>(frame.size());
    header.wireLength = wireLength;
    RecordingRow row;
    FormatPacketRow(header, ByteView(frame.data(), frame.size()), row, counters);
    return row;
}

} // namespace quillet::test
