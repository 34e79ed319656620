#pragma once

// The texts of a parsed NTP message: the Info line and its detail section.

#include "app/decode/application/ntp.h"
#include "app/decode/detail_lines.h"

#include <string>

namespace quillet {

// "NTP v4 client", "NTP v4 server stratum 2", "NTP v2 control".
void AppendNtpInfo(const NtpMessage& ntp, std::string& info);

void AppendNtpDetails(const NtpMessage& ntp, DetailLines& lines);

} // namespace quillet
