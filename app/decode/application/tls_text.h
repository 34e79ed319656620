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

// For a segment on a TLS port that begins no record: the middle of a record
// that an earlier segment began.
void AppendTlsContinuationInfo(std::string& info);
void AppendTlsContinuationDetails(ByteView segment, DetailLines& lines);

} // namespace quillet
