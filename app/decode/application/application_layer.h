#pragma once

// The application protocols above TCP and UDP: which one a payload carries,
// its one line for the packet list's Info column and its detail sections.
//
// A payload is recognised by its ports and, where that costs little, by its
// first bytes. Every field is read within the payload view, which ends at the
// captured bytes: a cut or malformed message says so in its own section and
// never reads past the view.

#include "app/decode/detail_lines.h"
#include "base/bytes.h"

#include <cstdint>
#include <string>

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

// Appends the application's detail section(s): after the transport's lines,
// before the hex dump. Nothing for an unrecognised payload.
void AppendApplicationDetails(const AppPayload& app, DetailLines& lines);

} // namespace quillet
