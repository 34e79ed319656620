#include "cli/fields/field_formatters.h"

#include "cli/decimal_text.h"
#include "cli/fields/collect_frame_fields.h"

namespace quillet::cli {
namespace {

void AppendTime(std::string& out, PacketTime t, bool nano) {
    AppendDecimal(out, t.seconds);
    out.push_back('.');
    std::uint32_t fraction = nano ? t.nanoseconds : t.nanoseconds / 1000;
    char digits[9];
    const int width = nano ? 9 : 6;
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

// The length of the UTF-8 sequence at `s` (at most `left` bytes), 0 when the
// bytes there are not one.
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    std::size_t n = 0;
    if (c >= 0xc2 && c <= 0xdf)
        n = 2;
    else if (c >= 0xe0 && c <= 0xef)
        n = 3;
    else if (c >= 0xf0 && c <= 0xf4)
        n = 4;
    else
        return 0;
    if (n > left)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((c == 0xe0 && s[1] < 0xa0) || (c == 0xed && s[1] > 0x9f) || (c == 0xf0 && s[1] < 0x90) ||
        (c == 0xf4 && s[1] > 0x8f))
        return 0;
    return n;
}

bool CsvNeedsQuotes(std::string_view text) {
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = s[i];
        if (c >= 0x80) {
            const std::size_t n = Utf8SequenceLength(s + i, text.size() - i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.data() + i, n);
                i += n;
            }
            continue;
        }
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        } else {
            out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    out.push_back('"');
}

void AppendFieldText(std::string& out, const FrameFields& fields, FieldId id, bool nano) {
    if (!fields.Has(id))
        return;
    switch (Describe(id).kind) {
    case FieldKind::Number:
        AppendDecimal(out, fields.Number(id));
        break;
    case FieldKind::Time:
        AppendTime(out, fields.Time(id), nano);
        break;
    case FieldKind::Text:
        // One value a column: what would end the column or the line is
        // written as its escape.
        for (char c : fields.Text(id)) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\\')
                out += "\\\\";
            else if (u < 0x20 || u == 0x7f) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\x";
                out.push_back(kHex[u >> 4]);
                out.push_back(kHex[u & 0xf]);
            } else
                out.push_back(c);
        }
        break;
    }
}

void JsonFormatter::Append(std::string& out, const ShownPacket& packet) {
    CollectFrameFields(packet, fields_);
    out.push_back('{');
    bool first = true;
    for (FieldId id : fields_.Order()) {
        const FieldDescription& d = Describe(id);
        if (!first)
            out.push_back(',');
        first = false;
        out.push_back('"');
        out.append(d.name); // the names need no escapes
        out += "\":";
        if (d.kind == FieldKind::Text)
            AppendJsonString(out, fields_.Text(id));
        else
            AppendFieldText(out, fields_, id, nano_); // digits need no quotes
    }
    out += "}\n";
}

std::vector<FieldId> DefaultCsvFields() {
    return {
        FieldId::FrameNumber, FieldId::FrameTimeEpoch, FieldId::FrameLen,   FieldId::FrameProtocols,
        FieldId::EthSrc,      FieldId::EthDst,         FieldId::IpSrc,      FieldId::IpDst,
        FieldId::Ip6Src,      FieldId::Ip6Dst,         FieldId::TcpSrcport, FieldId::TcpDstport,
        FieldId::UdpSrcport,  FieldId::UdpDstport,     FieldId::Summary,    FieldId::Info};
}

bool FieldListFormatter::NeedsRowTexts() const {
    for (FieldId id : chosen_) {
        if (id == FieldId::Summary || id == FieldId::Info)
            return true;
    }
    return false;
}

void FieldListFormatter::AppendStart(std::string& out) {
    if (!csv_)
        return;
    for (std::size_t i = 0; i < chosen_.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.append(Describe(chosen_[i]).name);
    }
    out.push_back('\n');
}

void FieldListFormatter::Append(std::string& out, const ShownPacket& packet) {
    CollectFrameFields(packet, fields_);
    for (std::size_t i = 0; i < chosen_.size(); ++i) {
        if (i > 0)
            out.push_back(csv_ ? ',' : '\t');
        const FieldId id = chosen_[i];
        if (!csv_ || Describe(id).kind != FieldKind::Text) {
            AppendFieldText(out, fields_, id, nano_);
            continue;
        }
        const std::string_view text = fields_.Text(id);
        if (!fields_.Has(id) || !CsvNeedsQuotes(text)) {
            if (fields_.Has(id))
                out.append(text);
            continue;
        }
        out.push_back('"');
        for (char c : text) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.push_back('\n');
}

} // namespace quillet::cli
