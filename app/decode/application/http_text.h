#pragma once

// The texts of a parsed HTTP/1.x message: the Info line and its detail section.

#include "app/decode/application/http.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/detail_lines.h"

#include <cstddef>

namespace quillet {

// The room of each line of the section and of the Info line: wide enough
// for a kept target with every byte escaped.
inline constexpr std::size_t kHttpLineCapacity = 4 * kHttpTargetCapacity + 64;

// "HTTP GET /index.html", "HTTP 200 OK".
void AppendHttpInfo(const HttpMessage& http, app_detail::TextSink& info);

// The start line's fields, then each header line in the segment.
void AppendHttpDetails(ByteView segment, const HttpMessage& http, DetailLines& lines);

} // namespace quillet
