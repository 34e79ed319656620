#pragma once

// The texts of a parsed DHCP message: its Info line and its detail section.

#include "app/decode/application/dhcp.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/detail_lines.h"

#include <cstddef>

namespace quillet {

// The room of each line of the section and of the Info line (what goes
// beyond it is cut).
inline constexpr std::size_t kDhcpLineCapacity = 1200;

// "DHCP Discover from 0:11:22:33:44:55", "DHCP Offer 192.168.0.10 to
// 0:11:22:33:44:55", "BOOTP Reply to 0:11:22:33:44:55".
void AppendDhcpInfo(const DhcpMessage& dhcp, app_detail::TextSink& info);

// The fixed fields, then every option that can be read.
void AppendDhcpDetails(ByteView message, const DhcpMessage& dhcp, DetailLines& lines);

} // namespace quillet
