#pragma once

// Every field that -T json, -T fields and -T csv can show, with its stable
// dotted name, its kind and what it holds. The names follow the usual
// layer.field form ("ip.src", "tcp.srcport"); where a well-known analyser
// shows the same field, the name and the value's text are the same as its,
// so scripts and loaders written for one read the other.
//
// The JSON form is flat: one key per field, so a columnar engine loads it
// into a table with a column per key (docs/clickhouse/).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::cli {

enum class FieldKind : std::uint8_t {
    Number, // an unsigned integer, a JSON number
    Text,   // a JSON string
    Time,   // seconds since 1970 with a fraction, a JSON number
};

// X(Id, "name", Kind, "ClickHouse type", "what it holds")
#define QUILLET_FRAME_FIELDS(X)                                                                    \
    X(FrameNumber, "frame.number", Number, "UInt64", "the packet's number, from 1")                \
    X(FrameTimeEpoch, "frame.time_epoch", Time, "Float64",                                         \
      "arrival time, seconds since 1970-01-01 UTC (6 decimals, 9 with --nano)")                    \
    X(FrameLen, "frame.len", Number, "UInt32", "the frame's length on the wire")                   \
    X(FrameCapLen, "frame.cap_len", Number, "UInt32", "the bytes captured")                        \
    X(FrameLinkType, "frame.link_type", Number, "UInt16", "the link type (1: Ethernet)")           \
    X(FrameProtocols, "frame.protocols", Text, "String",                                           \
      "the decoded layers, outermost first (\"eth:ip:tcp:http\")")                                 \
    X(EthDst, "eth.dst", Text, "String", "destination hardware address")                           \
    X(EthSrc, "eth.src", Text, "String", "source hardware address")                                \
    X(EthType, "eth.type", Number, "UInt16", "the Ethernet type field (0x8100 when tagged)")       \
    X(VlanId, "vlan.id", Number, "UInt16", "the VLAN identifier (the outer tag's)")                \
    X(VlanEtype, "vlan.etype", Number, "UInt16", "the type after the VLAN tags")                   \
    X(ArpOpcode, "arp.opcode", Number, "UInt16", "1 request, 2 reply")                             \
    X(ArpSrcHwMac, "arp.src.hw_mac", Text, "String", "sender hardware address")                    \
    X(ArpSrcProtoIpv4, "arp.src.proto_ipv4", Text, "String", "sender IPv4 address")                \
    X(ArpDstHwMac, "arp.dst.hw_mac", Text, "String", "target hardware address")                    \
    X(ArpDstProtoIpv4, "arp.dst.proto_ipv4", Text, "String", "target IPv4 address")                \
    X(IpVersion, "ip.version", Number, "UInt8", "4 or 6")                                          \
    X(IpHdrLen, "ip.hdr_len", Number, "UInt8", "the header's length in bytes")                     \
    X(IpDsfield, "ip.dsfield", Number, "UInt8", "the differentiated services byte")                \
    X(IpLen, "ip.len", Number, "UInt16", "total length")                                           \
    X(IpId, "ip.id", Number, "UInt16", "identification")                                           \
    X(IpFlagsDf, "ip.flags.df", Number, "UInt8", "don't fragment, 0 or 1")                         \
    X(IpFlagsMf, "ip.flags.mf", Number, "UInt8", "more fragments, 0 or 1")                         \
    X(IpFragOffset, "ip.frag_offset", Number, "UInt16", "fragment offset in 8-byte units")         \
    X(IpTtl, "ip.ttl", Number, "UInt8", "time to live")                                            \
    X(IpProto, "ip.proto", Number, "UInt8", "the carried protocol's number")                       \
    X(IpChecksum, "ip.checksum", Number, "UInt16", "header checksum as sent")                      \
    X(IpSrc, "ip.src", Text, "String", "source address")                                           \
    X(IpDst, "ip.dst", Text, "String", "destination address")                                      \
    X(Ip6Plen, "ip6.plen", Number, "UInt16", "payload length")                                     \
    X(Ip6Nxt, "ip6.nxt", Number, "UInt8", "next header (of the fixed header)")                     \
    X(Ip6Hlim, "ip6.hlim", Number, "UInt8", "hop limit")                                           \
    X(Ip6Src, "ip6.src", Text, "String", "source address")                                         \
    X(Ip6Dst, "ip6.dst", Text, "String", "destination address")                                    \
    X(IcmpType, "icmp.type", Number, "UInt8", "ICMP type")                                         \
    X(IcmpCode, "icmp.code", Number, "UInt8", "ICMP code")                                         \
    X(Icmpv6Type, "icmpv6.type", Number, "UInt8", "ICMPv6 type")                                   \
    X(Icmpv6Code, "icmpv6.code", Number, "UInt8", "ICMPv6 code")                                   \
    X(IgmpType, "igmp.type", Number, "UInt8", "IGMP message type")                                 \
    X(IgmpMaddr, "igmp.maddr", Text, "String", "the group address")                                \
    X(TcpSrcport, "tcp.srcport", Number, "UInt16", "source port")                                  \
    X(TcpDstport, "tcp.dstport", Number, "UInt16", "destination port")                             \
    X(TcpSeqRaw, "tcp.seq_raw", Number, "UInt32", "sequence number as sent")                       \
    X(TcpAckRaw, "tcp.ack_raw", Number, "UInt32", "acknowledgement number as sent")                \
    X(TcpHdrLen, "tcp.hdr_len", Number, "UInt8", "the header's length in bytes")                   \
    X(TcpFlags, "tcp.flags", Number, "UInt16",                                                     \
      "the flag bits (FIN 1, SYN 2, RST 4, PSH 8, "                                                \
      "ACK 16, URG 32, ECE 64, CWR 128)")                                                          \
    X(TcpWindowSizeValue, "tcp.window_size_value", Number, "UInt16", "window as sent")             \
    X(TcpLen, "tcp.len", Number, "UInt32", "payload bytes (from the IP lengths)")                  \
    X(UdpSrcport, "udp.srcport", Number, "UInt16", "source port")                                  \
    X(UdpDstport, "udp.dstport", Number, "UInt16", "destination port")                             \
    X(UdpLength, "udp.length", Number, "UInt16", "the UDP length field")                           \
    X(DnsId, "dns.id", Number, "UInt16", "transaction ID")                                         \
    X(DnsFlagsResponse, "dns.flags.response", Number, "UInt8", "0 query, 1 response")              \
    X(DnsFlagsRcode, "dns.flags.rcode", Number, "UInt8", "response code")                          \
    X(DnsQryName, "dns.qry.name", Text, "String", "the first question's name")                     \
    X(DnsQryType, "dns.qry.type", Number, "UInt16", "the first question's type")                   \
    X(DnsCountAnswers, "dns.count.answers", Number, "UInt16", "answer records")                    \
    X(DnsA, "dns.a", Text, "String", "the answers' IPv4 addresses, comma-separated")               \
    X(TlsSni, "tls.sni", Text, "String", "the server name of a ClientHello")                       \
    X(DhcpOptionDhcp, "dhcp.option.dhcp", Number, "UInt8", "the DHCP message type (option 53)")    \
    X(NtpMode, "ntp.mode", Number, "UInt8", "the NTP mode (3 client, 4 server)")                   \
    X(HttpRequestMethod, "http.request.method", Text, "String", "request method")                  \
    X(HttpRequestUri, "http.request.uri", Text, "String", "request target")                        \
    X(HttpHost, "http.host", Text, "String", "the Host header")                                    \
    X(HttpResponseCode, "http.response.code", Number, "UInt16", "status code")                     \
    X(Summary, "summary", Text, "String", "the list row's protocol summary")                       \
    X(Info, "info", Text, "String", "the Info text")

enum class FieldId : std::uint8_t {
#define QUILLET_FIELD_ID(id, name, kind, column, what) id,
    QUILLET_FRAME_FIELDS(QUILLET_FIELD_ID)
#undef QUILLET_FIELD_ID
};

struct FieldDescription {
    std::string_view name;
    FieldKind kind;
    std::string_view columnType; // the column's type in docs/clickhouse/packets.sql
    std::string_view what;
};

inline constexpr FieldDescription kFieldDescriptions[] = {
#define QUILLET_FIELD_DESCRIPTION(id, name, kind, column, what)                                    \
    {name, FieldKind::kind, column, what},
    QUILLET_FRAME_FIELDS(QUILLET_FIELD_DESCRIPTION)
#undef QUILLET_FIELD_DESCRIPTION
};

inline constexpr std::size_t kFieldCount = std::size(kFieldDescriptions);

inline const FieldDescription& Describe(FieldId id) {
    return kFieldDescriptions[static_cast<std::size_t>(id)];
}

// The field of a name, as -e takes it.
std::optional<FieldId> FieldNamed(std::string_view name);

} // namespace quillet::cli
