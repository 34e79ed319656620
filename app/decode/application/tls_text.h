#pragma once

// The texts of parsed TLS records: the Info line and one detail section per
// record.

#include "app/decode/application/text_builder.h"
#include "app/decode/application/tls.h"
#include "app/decode/detail_lines.h"

#include <cstddef>

namespace quillet {

// The room of each line of the section and of the Info line (what goes
// beyond it is cut).
inline constexpr std::size_t kTlsLineCapacity = 1200;

// "TLS ClientHello example.org", "TLS ServerHello, ChangeCipherSpec,
// Application Data", "TLS Alert fatal handshake_failure".
void AppendTlsInfo(const TlsMessage& tls, app_detail::TextSink& info);

void AppendTlsDetails(const TlsMessage& tls, DetailLines& lines);

} // namespace quillet
