#pragma once

// HTTP/1.x messages as they begin in one TCP segment: the request line or
// the status line, and the header lines that follow it in the segment.

#include "app/decode/application/app_status.h"
#include "base/bytes.h"

#include <cstddef>
#include <cstdint>

namespace quillet {

inline constexpr std::size_t kHttpMethodCapacity = 16;
inline constexpr std::size_t kHttpTargetCapacity = 512;
inline constexpr std::size_t kHttpReasonCapacity = 64;
inline constexpr std::size_t kHttpHostCapacity = 255;

enum class HttpKind : std::uint8_t { Request, Response };

struct HttpMessage {
    HttpKind kind;
    AppStatus status;          // Cut: the start line or the headers go on past the segment
    std::uint8_t versionMinor; // HTTP/1.x
    std::uint8_t methodLength;
    char method[kHttpMethodCapacity];
    std::uint16_t targetLength; // what is kept of the request target
    bool targetCut;             // the target is longer than kept, or cut by the segment
    char target[kHttpTargetCapacity];
    std::uint16_t statusCode;
    std::uint8_t reasonLength;
    char reason[kHttpReasonCapacity];
    std::uint16_t hostLength; // the Host header's value (0: none seen)
    char host[kHttpHostCapacity];
    std::uint32_t headersOffset; // the first header line (0: the start line is not whole)
    std::uint16_t headerCount;   // header lines in the segment
    bool headersEnd;             // the empty line that ends the headers is in the segment
};

// Every method and "HTTP/" begin with an upper-case letter from C to U: a
// segment that begins otherwise is no HTTP message, and most payloads are
// told so at their first byte.
inline bool MayBeginHttp(ByteView segment) {
    return segment.size() != 0 && segment.data()[0] >= 'C' && segment.data()[0] <= 'U';
}

// True when the segment begins with an HTTP/1.x request or status line (as
// far as the segment holds it: a line cut by the segment's end counts).
bool LooksLikeHttp(ByteView segment);

// Fails when the segment begins with no HTTP/1.x start line.
bool ParseHttp(ByteView segment, HttpMessage& out);

// The header lines one by one, from `headersOffset` to the empty line or the
// end of the segment; Next() yields each without its line end.
class HttpHeaderCursor {
public:
    HttpHeaderCursor(ByteView segment, const HttpMessage& parsed)
        : segment_(segment), offset_(parsed.headersOffset), done_(parsed.headersOffset == 0) {}
    bool Next(ByteView& line);
    // After Next() failed: it stopped at the empty line that ends the headers.
    [[nodiscard]] bool SawEnd() const { return sawEnd_; }

private:
    ByteView segment_;
    std::size_t offset_;
    bool done_;
    bool sawEnd_ = false;
};

} // namespace quillet
