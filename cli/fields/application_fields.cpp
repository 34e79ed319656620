#include "cli/fields/field_walk.h"

#include <algorithm>
#include <cstring>

namespace quillet::cli::fields {
namespace {

constexpr std::uint16_t kDnsPort = 53;
constexpr std::size_t kDnsHeader = 12;
constexpr std::size_t kLongestName = 255;
// Bounds on what one message may make the walk do.
constexpr int kMostPointers = 16;
constexpr int kMostAnswers = 32;

// Reads the name at `offset` of `message` into `out` (labels joined with
// '.'), following compression pointers; returns the offset just past the
// name where it first appears, or 0 when the name is cut or malformed.
std::size_t ReadName(ByteView message, std::size_t offset, char* out, std::size_t* outLength) {
    std::size_t length = 0;
    std::size_t end = 0;
    int pointers = 0;
    for (;;) {
        const auto count = message.U8(offset);
        if (!count)
            return 0;
        if ((*count & 0xc0u) == 0xc0u) {
            const auto pointer = message.Be16(offset);
            if (!pointer || ++pointers > kMostPointers)
                return 0;
            if (end == 0)
                end = offset + 2;
            offset = *pointer & 0x3fffu;
            continue;
        }
        if ((*count & 0xc0u) != 0)
            return 0;
        if (*count == 0) {
            *outLength = length;
            return end != 0 ? end : offset + 1;
        }
        if (!message.Has(offset + 1, *count) || length + *count + 1 > kLongestName)
            return 0;
        if (length > 0)
            out[length++] = '.';
        std::memcpy(out + length, message.data() + offset + 1, *count);
        length += *count;
        offset += 1 + std::size_t{*count};
    }
}

void WalkDns(Walk& walk, ByteView message) {
    if (!message.Has(0, kDnsHeader))
        return;
    walk.protocols.Add("dns");
    FrameFields& f = walk.fields;
    const std::uint8_t* p = message.data();
    const std::uint16_t flags = LoadBe16(p + 2);
    const std::uint16_t questions = LoadBe16(p + 4);
    const std::uint16_t answers = LoadBe16(p + 6);
    f.SetNumber(FieldId::DnsId, LoadBe16(p));
    f.SetNumber(FieldId::DnsFlagsResponse, flags >> 15);
    if ((flags >> 15) != 0)
        f.SetNumber(FieldId::DnsFlagsRcode, flags & 0x0fu);
    f.SetNumber(FieldId::DnsCountAnswers, answers);
    char name[kLongestName + 1];
    std::size_t nameLength = 0;
    std::size_t offset = kDnsHeader;
    for (std::uint16_t q = 0; q < questions; ++q) {
        offset = ReadName(message, offset, name, &nameLength);
        const auto type = offset != 0 ? message.Be16(offset) : std::nullopt;
        if (!type || !message.Has(offset, 4))
            return;
        if (q == 0) {
            f.SetText(FieldId::DnsQryName, {name, nameLength});
            f.SetNumber(FieldId::DnsQryType, *type);
        }
        offset += 4;
    }
    constexpr std::uint16_t kTypeA = 1;
    for (int a = 0; a < std::min<int>(answers, kMostAnswers); ++a) {
        offset = ReadName(message, offset, name, &nameLength);
        if (offset == 0 || !message.Has(offset, 10))
            return;
        const std::uint16_t type = LoadBe16(p + offset);
        const std::uint16_t dataLength = LoadBe16(p + offset + 8);
        offset += 10;
        if (!message.Has(offset, dataLength))
            return;
        if (type == kTypeA && dataLength == 4) {
            char text[16];
            f.AddText(FieldId::DnsA, {text, IPv4Text(p + offset, text)});
        }
        offset += dataLength;
    }
}

bool StartsWith(ByteView data, std::string_view prefix) {
    return data.Has(0, prefix.size()) &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// The line starting at `offset`, without its CR LF; nullopt when no line end
// is captured.
std::optional<std::string_view> LineAt(ByteView data, std::size_t offset) {
    const std::size_t at = std::min(offset, data.size());
    const std::string_view rest(reinterpret_cast<const char*>(data.data()) + at, data.size() - at);
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    return rest.substr(0, end);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool WalkHttp(Walk& walk, ByteView data) {
    static constexpr std::string_view kMethods[] = {
        "GET ", "POST ", "PUT ", "DELETE ", "HEAD ", "OPTIONS ", "PATCH ", "CONNECT ", "TRACE "};
    const auto first = LineAt(data, 0);
    if (!first)
        return false;
    FrameFields& f = walk.fields;
    if (StartsWith(data, "HTTP/1.")) {
        // "HTTP/1.1 200 OK"
        if (first->size() < 12 || (*first)[8] != ' ')
            return false;
        std::uint16_t code = 0;
        for (std::size_t i = 9; i < 12; ++i) {
            const char c = (*first)[i];
            if (c < '0' || c > '9')
                return false;
            code = static_cast<std::uint16_t>(code * 10 + (c - '0'));
        }
        walk.protocols.Add("http");
        f.SetNumber(FieldId::HttpResponseCode, code);
        return true;
    }
    const auto method = std::find_if(std::begin(kMethods), std::end(kMethods),
                                     [&](std::string_view m) { return StartsWith(data, m); });
    if (method == std::end(kMethods))
        return false;
    const std::string_view line = *first;
    const std::size_t uriStart = method->size();
    const std::size_t uriEnd = line.rfind(' ');
    if (uriEnd == std::string_view::npos || uriEnd <= uriStart ||
        line.substr(uriEnd + 1, 7) != "HTTP/1.")
        return false;
    walk.protocols.Add("http");
    f.SetText(FieldId::HttpRequestMethod, line.substr(0, method->size() - 1));
    f.SetText(FieldId::HttpRequestUri, line.substr(uriStart, uriEnd - uriStart));
    std::size_t offset = line.size() + 2;
    // The header lines that this segment holds, up to the empty one.
    for (int lines = 0; lines < 64; ++lines) {
        const auto header = LineAt(data, offset);
        if (!header || header->empty())
            break;
        const std::size_t colon = header->find(':');
        if (colon != std::string_view::npos &&
            EqualsIgnoringCase(header->substr(0, colon), "host")) {
            std::string_view value = header->substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            f.SetText(FieldId::HttpHost, value);
            break;
        }
        offset += header->size() + 2;
    }
    return true;
}

// The server name of a TLS ClientHello at the start of `data`.
bool WalkTls(Walk& walk, ByteView data) {
    constexpr std::uint8_t kHandshake = 22;
    constexpr std::uint8_t kClientHello = 1;
    if (data.U8(0) != kHandshake || data.U8(1) != 3 || data.U8(5) != kClientHello)
        return false;
    walk.protocols.Add("tls");
    // Record header 5, handshake header 4, version 2, random 32.
    std::size_t offset = 5 + 4 + 2 + 32;
    const auto sessionLength = data.U8(offset);
    if (!sessionLength)
        return true;
    offset += 1 + std::size_t{*sessionLength};
    const auto suitesLength = data.Be16(offset);
    if (!suitesLength)
        return true;
    offset += 2 + std::size_t{*suitesLength};
    const auto compressionLength = data.U8(offset);
    if (!compressionLength)
        return true;
    offset += 1 + std::size_t{*compressionLength};
    const auto extensionsLength = data.Be16(offset);
    if (!extensionsLength)
        return true;
    offset += 2;
    const std::size_t end = offset + *extensionsLength;
    constexpr std::uint16_t kServerName = 0;
    while (offset + 4 <= end) {
        const auto type = data.Be16(offset);
        const auto length = data.Be16(offset + 2);
        if (!type || !length)
            return true;
        offset += 4;
        if (*type == kServerName) {
            // A list of (type 1, length 2, name); type 0 is a host name.
            const auto nameType = data.U8(offset + 2);
            const auto nameLength = data.Be16(offset + 3);
            if (nameType == 0 && nameLength && data.Has(offset + 5, *nameLength) &&
                5 + std::size_t{*nameLength} <= *length) {
                walk.fields.SetText(
                    FieldId::TlsSni,
                    {reinterpret_cast<const char*>(data.data()) + offset + 5, *nameLength});
            }
            return true;
        }
        offset += *length;
    }
    return true;
}

} // namespace

void SetApplicationFields(Walk& walk, const TransportPayload& payload) {
    if (payload.sourcePort == kDnsPort || payload.destinationPort == kDnsPort) {
        // Over TCP each message has a two-byte length before it.
        WalkDns(walk, payload.tcp ? payload.data.From(2) : payload.data);
        return;
    }
    if (!payload.tcp)
        return;
    if (!WalkTls(walk, payload.data))
        WalkHttp(walk, payload.data);
}

} // namespace quillet::cli::fields
