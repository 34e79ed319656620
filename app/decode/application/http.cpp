#include "app/decode/application/http.h"

#include <cstring>
#include <string_view>

namespace quillet {
namespace {

constexpr std::string_view kMethods[] = {
    "GET",   "HEAD",     "POST",      "PUT",   "DELETE", "CONNECT", "OPTIONS", "TRACE",
    "PATCH", "PROPFIND", "PROPPATCH", "MKCOL", "COPY",   "MOVE",    "LOCK",    "UNLOCK"};
constexpr std::string_view kVersionPrefix = "HTTP/1.";

std::string_view Text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The length of the line starting at `offset` without its CR LF (or bare LF),
// and where the next line starts; nullopt when the line end is not in the bytes.
struct LineSpan {
    std::size_t length;
    std::size_t next;
};
std::optional<LineSpan> FindLine(ByteView bytes, std::size_t offset) {
    const std::uint8_t* start = bytes.data() + offset;
    const void* lf = std::memchr(start, '\n', bytes.size() - offset);
    if (lf == nullptr)
        return std::nullopt;
    std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - start);
    std::size_t next = offset + length + 1;
    if (length != 0 && start[length - 1] == '\r')
        --length;
    return LineSpan{length, next};
}

std::size_t MethodLength(std::string_view text) {
    // Every method is upper case: most payloads fail at the first byte.
    if (text.empty() || text[0] < 'C' || text[0] > 'U')
        return 0;
    for (std::string_view m : kMethods)
        if (text.size() > m.size() && text.substr(0, m.size()) == m && text[m.size()] == ' ')
            return m.size();
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

template <std::size_t N, typename Length>
void Keep(std::string_view text, char (&buffer)[N], Length& length) {
    std::size_t n = text.size() < N ? text.size() : N;
    std::memcpy(buffer, text.data(), n);
    length = static_cast<Length>(n);
}

bool ParseRequestLine(std::string_view line, bool whole, HttpMessage& out) {
    std::size_t methodLength = MethodLength(line);
    if (methodLength == 0)
        return false;
    out.kind = HttpKind::Request;
    Keep(line.substr(0, methodLength), out.method, out.methodLength);
    std::string_view rest = line.substr(methodLength + 1);
    std::size_t space = rest.rfind(' ');
    std::string_view target = rest;
    if (whole) {
        // "METHOD SP target SP HTTP/1.x": anything else (HTTP/2's preface
        // above all) is no HTTP/1.x request.
        if (space == std::string_view::npos)
            return false;
        std::string_view version = rest.substr(space + 1);
        if (version.size() != kVersionPrefix.size() + 1 ||
            version.substr(0, kVersionPrefix.size()) != kVersionPrefix || !IsDigit(version.back()))
            return false;
        out.versionMinor = static_cast<std::uint8_t>(version.back() - '0');
        target = rest.substr(0, space);
    }
    Keep(target, out.target, out.targetLength);
    out.targetCut = !whole || target.size() > kHttpTargetCapacity;
    return true;
}

bool ParseStatusLine(std::string_view line, bool whole, HttpMessage& out) {
    // "HTTP/1.x SP 3DIGIT SP reason"
    if (line.size() < kVersionPrefix.size() + 1 ||
        line.substr(0, kVersionPrefix.size()) != kVersionPrefix ||
        !IsDigit(line[kVersionPrefix.size()]))
        return false;
    out.kind = HttpKind::Response;
    out.versionMinor = static_cast<std::uint8_t>(line[kVersionPrefix.size()] - '0');
    std::string_view rest = line.substr(kVersionPrefix.size() + 1);
    if (rest.size() < 4 || rest[0] != ' ' || !IsDigit(rest[1]) || !IsDigit(rest[2]) ||
        !IsDigit(rest[3]) || (rest.size() > 4 && rest[4] != ' '))
        return !whole && rest.size() < 4; // a line cut before its code still names HTTP
    out.statusCode =
        static_cast<std::uint16_t>((rest[1] - '0') * 100 + (rest[2] - '0') * 10 + (rest[3] - '0'));
    if (rest.size() > 5)
        Keep(rest.substr(5), out.reason, out.reasonLength);
    return true;
}

// The start line into `out`; `whole` says whether its line end is in the segment.
bool ParseStartLine(ByteView segment, HttpMessage& out, std::optional<LineSpan>& span) {
    if (!MayBeginHttp(segment))
        return false;
    std::string_view first = Text(segment);
    if (first.size() > 16)
        first = first.substr(0, 16);
    bool isRequest = MethodLength(first) != 0;
    if (!isRequest && first.substr(0, kVersionPrefix.size()) != kVersionPrefix)
        return false;
    out.status = AppStatus::Complete;
    out.versionMinor = 0;
    out.methodLength = 0;
    out.targetLength = 0;
    out.targetCut = false;
    out.statusCode = 0;
    out.reasonLength = 0;
    out.hostLength = 0;
    out.headersOffset = 0;
    out.headerCount = 0;
    out.headersEnd = false;
    span = FindLine(segment, 0);
    std::string_view line = Text(segment).substr(0, span ? span->length : segment.size());
    return isRequest ? ParseRequestLine(line, span.has_value(), out)
                     : ParseStatusLine(line, span.has_value(), out);
}

} // namespace

bool LooksLikeHttp(ByteView segment) {
    HttpMessage scratch;
    std::optional<LineSpan> span;
    return ParseStartLine(segment, scratch, span);
}

bool ParseHttp(ByteView segment, HttpMessage& out) {
    std::optional<LineSpan> startLine;
    if (!ParseStartLine(segment, out, startLine))
        return false;
    if (!startLine) {
        out.status = AppStatus::Cut;
        return true;
    }
    out.headersOffset = static_cast<std::uint32_t>(startLine->next);
    HttpHeaderCursor cursor(segment, out);
    ByteView header;
    while (cursor.Next(header)) {
        ++out.headerCount;
        std::string_view text = Text(header);
        if (out.hostLength == 0 && StartsWithNoCase(text, "host:")) {
            std::string_view value = text.substr(5);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            Keep(value, out.host, out.hostLength);
        }
    }
    out.headersEnd = cursor.SawEnd();
    if (!out.headersEnd)
        out.status = AppStatus::Cut;
    return true;
}

bool HttpHeaderCursor::Next(ByteView& line) {
    if (done_ || offset_ >= segment_.size())
        return false;
    std::optional<LineSpan> span = FindLine(segment_, offset_);
    if (!span || span->length == 0) {
        done_ = true;
        sawEnd_ = span.has_value();
        return false;
    }
    line = ByteView(segment_.data() + offset_, span->length);
    offset_ = span->next;
    return true;
}

} // namespace quillet
