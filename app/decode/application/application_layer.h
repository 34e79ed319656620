#pragma once

// The application protocols above TCP and UDP: which one a payload carries,
// its one line for the packet list's Info column and its detail sections.
//
// A payload is recognised by its ports and, where that costs little, by its
// first bytes. Every field is read within the payload view, which ends at the
// captured bytes: a cut or malformed message says so in its own section and
// never reads past the view.

#include "app/decode/application/dhcp.h"
#include "app/decode/application/dhcp_text.h"
#include "app/decode/application/dns.h"
#include "app/decode/application/dns_text.h"
#include "app/decode/application/http.h"
#include "app/decode/application/http_text.h"
#include "app/decode/application/ntp.h"
#include "app/decode/application/ntp_text.h"
#include "app/decode/application/quic.h"
#include "app/decode/application/quic_text.h"
#include "app/decode/application/tls.h"
#include "app/decode/application/tls_text.h"
#include "app/decode/detail_lines.h"
#include "base/bytes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

enum class AppTransport : std::uint8_t { Tcp, Udp };
enum class AppProtocol : std::uint8_t { None, Dns, Dhcp, Tls, Http, Quic, Ntp };

// The transport's payload: the bytes after the TCP or UDP header, no further
// than the captured bytes and the transport's own length.
struct AppPayload {
    AppTransport transport;
    std::uint16_t srcPort;
    std::uint16_t dstPort;
    ByteView payload;
};

// The protocol the payload is taken for (None: no application decoding).
AppProtocol RecogniseApplication(const AppPayload& app);

// Appends one line for the Info column to `info` (nothing for None) and
// returns the protocol. Allocates nothing once `info` has held a line as long.
AppProtocol AppendApplicationInfo(const AppPayload& app, std::string& info);

// Room for the Info line of any protocol.
inline constexpr std::size_t kAppInfoCapacity =
    std::max({kDnsLineCapacity, kDhcpLineCapacity, kTlsLineCapacity, kHttpLineCapacity,
              kQuicLineCapacity, kNtpLineCapacity});
using AppInfoStorage = std::array<char, kAppInfoCapacity>;

// The Info line and the protocol, as AppendApplicationInfo makes them; the
// text lies in the caller's storage or is a fixed text ("TLS continuation").
struct AppInfo {
    AppProtocol protocol;
    std::string_view text;
};

// The same without a string: for the list row of every packet, which passes
// the text on at once.
AppInfo MakeApplicationInfo(const AppPayload& app, AppInfoStorage& storage);

// Appends the application's detail section(s): after the transport's lines,
// before the hex dump. Nothing for an unrecognised payload.
void AppendApplicationDetails(const AppPayload& app, DetailLines& lines);

// The structured parse the texts above are made from, for callers that
// want the fields themselves (structured output, statistics).
struct AppMessage {
    AppProtocol protocol; // None: nothing else is set
    // TLS or HTTP taken by port alone: the payload begins no record or start
    // line, so it continues a message that an earlier segment began. The
    // union holds nothing then.
    bool continuation;
    // The protocol's fixed part was there and its member of the union is
    // set; false for a message cut before it (a DNS header of fewer than 12
    // bytes, a DHCP message of fewer than 236).
    bool parsed;
    DnsFlavour dnsFlavour;
    int dnsLengthPrefix; // DNS over TCP: the two-byte length (-1 over UDP)
    ByteView message;    // the bytes parsed: the payload, after DNS's length over TCP
    union {
        DnsMessage dns;
        DhcpMessage dhcp;
        TlsMessage tls;
        HttpMessage http;
        QuicMessage quic;
        NtpMessage ntp;
    };
};

// Recognises and parses the payload. Allocates nothing; `out` is large
// (about 1 KB), so callers keep one and reuse it.
void ParseApplication(const AppPayload& app, AppMessage& out);

// The texts of a parsed message, as the functions above make them.
void AppendApplicationInfo(const AppMessage& message, std::string& info);
std::string_view ApplicationInfoText(const AppMessage& message, AppInfoStorage& storage);
void AppendApplicationDetails(const AppMessage& message, DetailLines& lines);

} // namespace quillet
