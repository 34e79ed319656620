#pragma once

// The texts of a parsed QUIC datagram: the Info line and one detail section
// per packet.

#include "app/decode/application/quic.h"
#include "app/decode/detail_lines.h"

#include <string>

namespace quillet {

// "QUIC Initial v1 dcid 8394c8f03e515708 scid 0a0b", "QUIC Initial,
// Handshake v1 dcid ...", "QUIC Short Header", "QUIC Version Negotiation".
void AppendQuicInfo(const QuicMessage& quic, std::string& info);

void AppendQuicDetails(const QuicMessage& quic, DetailLines& lines);

} // namespace quillet
