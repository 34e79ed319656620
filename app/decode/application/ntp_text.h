#pragma once

// The texts of a parsed NTP message: the Info line and its detail section.

#include "app/decode/application/ntp.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/detail_lines.h"

#include <cstddef>

namespace quillet {

// The room of each line of the section and of the Info line (what goes
// beyond it is cut).
inline constexpr std::size_t kNtpLineCapacity = 160;

// "NTP v4 client", "NTP v4 server stratum 2", "NTP v2 control".
void AppendNtpInfo(const NtpMessage& ntp, app_detail::TextSink& info);

void AppendNtpDetails(const NtpMessage& ntp, DetailLines& lines);

} // namespace quillet
