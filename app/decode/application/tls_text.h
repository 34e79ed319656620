#pragma once

// The texts of parsed TLS records: the Info line and one detail section per
// record.

#include "app/decode/application/tls.h"
#include "app/decode/detail_lines.h"

#include <string>

namespace quillet {

// "TLS ClientHello example.org", "TLS ServerHello, ChangeCipherSpec,
// Application Data", "TLS Alert fatal handshake_failure".
void AppendTlsInfo(const TlsMessage& tls, std::string& info);

void AppendTlsDetails(const TlsMessage& tls, DetailLines& lines);

} // namespace quillet
