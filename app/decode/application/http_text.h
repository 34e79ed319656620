#pragma once

// The texts of a parsed HTTP/1.x message: the Info line and its detail section.

#include "app/decode/application/http.h"
#include "app/decode/detail_lines.h"

#include <string>

namespace quillet {

// "HTTP GET /index.html", "HTTP 200 OK".
void AppendHttpInfo(const HttpMessage& http, std::string& info);

// The start line's fields, then each header line in the segment.
void AppendHttpDetails(ByteView segment, const HttpMessage& http, DetailLines& lines);

} // namespace quillet
