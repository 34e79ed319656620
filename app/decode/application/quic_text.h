#pragma once

// The texts of a parsed QUIC datagram: the Info line and one detail section
// per packet.

#include "app/decode/application/quic.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/detail_lines.h"

#include <cstddef>

namespace quillet {

// The room of each line of the section and of the Info line (what goes
// beyond it is cut).
inline constexpr std::size_t kQuicLineCapacity = 256;

// "QUIC Initial v1 dcid 8394c8f03e515708 scid 0a0b", "QUIC Initial,
// Handshake v1 dcid ...", "QUIC Short Header", "QUIC Version Negotiation".
void AppendQuicInfo(const QuicMessage& quic, app_detail::TextSink& info);

void AppendQuicDetails(const QuicMessage& quic, DetailLines& lines);

} // namespace quillet
