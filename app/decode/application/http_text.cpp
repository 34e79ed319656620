#include "app/decode/application/http_text.h"

#include "app/decode/application/text_builder.h"

namespace quillet {
namespace {

using app_detail::FixedLine;
using app_detail::TextSink;

using Line = FixedLine<kHttpLineCapacity>;

const std::uint8_t* Bytes(const char* text) {
    return reinterpret_cast<const std::uint8_t*>(text);
}

} // namespace

void AppendHttpInfo(const HttpMessage& http, TextSink& line) {
    line.Add("HTTP ");
    if (http.kind == HttpKind::Request) {
        line.Add(std::string_view(http.method, http.methodLength)).Add(' ');
        line.Escaped(Bytes(http.target), http.targetLength);
        if (http.targetCut)
            line.Add("...");
    } else if (http.statusCode == 0) {
        line.Add("response [truncated]");
    } else {
        line.Decimal(http.statusCode);
        if (http.reasonLength != 0)
            line.Add(' ').Escaped(Bytes(http.reason), http.reasonLength);
    }
}

void AppendHttpDetails(ByteView segment, const HttpMessage& http, DetailLines& lines) {
    Line line;
    const bool request = http.kind == HttpKind::Request;
    lines.Append(request ? "HTTP Request:" : "HTTP Response:");
    if (request) {
        line.Add("   Method: ").Add(std::string_view(http.method, http.methodLength));
        lines.Append(line.View());
        line.Clear();
        line.Add("   Target: ").Escaped(Bytes(http.target), http.targetLength);
        if (http.targetCut)
            line.Add("...");
        lines.Append(line.View());
    }
    if (http.headersOffset != 0) {
        line.Clear();
        line.Add("   Version: HTTP/1.").Decimal(http.versionMinor);
        lines.Append(line.View());
    }
    if (!request && http.statusCode != 0) {
        line.Clear();
        line.Add("   Status: ").Decimal(http.statusCode);
        if (http.reasonLength != 0)
            line.Add(' ').Escaped(Bytes(http.reason), http.reasonLength);
        lines.Append(line.View());
    }
    HttpHeaderCursor cursor(segment, http);
    ByteView header;
    while (cursor.Next(header)) {
        line.Clear();
        std::size_t shown =
            header.size() < kHttpTargetCapacity ? header.size() : kHttpTargetCapacity;
        line.Add("   ").Escaped(header.data(), shown);
        if (shown < header.size())
            line.Add("...");
        lines.Append(line.View());
    }
    if (http.status == AppStatus::Cut)
        lines.Append(http.headersOffset == 0
                         ? "   Truncated: the start line goes on past this segment"
                         : "   Truncated: the headers go on past this segment");
}

} // namespace quillet
