#include "app/decode/application/tls_text.h"

#include "app/decode/application/text_builder.h"

namespace quillet {
namespace {

using app_detail::FixedLine;
using app_detail::TextSink;

using Line = FixedLine<kTlsLineCapacity>;

void AppendVersion(TextSink& out, std::uint16_t version) {
    std::string_view name = TlsVersionName(version);
    if (!name.empty())
        out.Add(name).Add(' ');
    out.Add("(0x").Hex(version, 4).Add(')');
}

std::string_view AlertLevelName(std::uint8_t level) {
    return level == 1 ? "warning" : level == 2 ? "fatal" : "level";
}

// The names a record gives the Info line, one per handshake message.
template <typename Add>
void ForEachName(const TlsRecord& record, Add add) {
    if (record.contentType == kTlsHandshake && !record.encrypted && record.handshakeCount != 0) {
        for (std::size_t i = 0; i < record.handshakeCount; ++i)
            add(TlsHandshakeTypeName(record.handshakeTypes[i]));
        return;
    }
    if (record.contentType == kTlsHandshake) {
        add(record.encrypted ? "Encrypted Handshake" : "Handshake");
        return;
    }
    add(TlsContentTypeName(record.contentType));
}

void AppendAlertText(TextSink& out, const TlsRecord& record) {
    out.Add(AlertLevelName(record.alertLevel)).Add(' ');
    std::string_view name = TlsAlertDescriptionName(record.alertDescription);
    if (name.empty())
        out.Decimal(record.alertDescription);
    else
        out.Add(name);
}

void AppendHelloLines(const TlsHello& hello, DetailLines& lines) {
    Line line;
    line.Add("   ").Add(TlsHandshakeTypeName(hello.handshakeType)).Add(" version: ");
    AppendVersion(line, hello.legacyVersion);
    lines.Append(line.View());
    if (hello.supportedVersion != 0) {
        line.Clear();
        line.Add(hello.handshakeType == kTlsClientHello ? "   Highest supported version: "
                                                        : "   Selected version: ");
        AppendVersion(line, hello.supportedVersion);
        lines.Append(line.View());
    }
    line.Clear();
    line.Add("   Session id: ").Decimal(hello.sessionIdLength).Add(" bytes");
    lines.Append(line.View());
    line.Clear();
    if (hello.handshakeType == kTlsClientHello)
        line.Add("   Cipher suites: ").Decimal(hello.cipherSuiteCount);
    else
        line.Add("   Cipher suite: 0x").Hex(hello.cipherSuite, 4);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Extensions: ").Decimal(hello.extensionCount);
    lines.Append(line.View());
    if (hello.serverNameLength != 0) {
        line.Clear();
        line.Add("   Server name: ").Escaped(hello.serverName, hello.serverNameLength);
        lines.Append(line.View());
    }
    if (hello.alpnLength != 0) {
        line.Clear();
        line.Add("   Application protocol: ").Escaped(hello.alpn, hello.alpnLength);
        lines.Append(line.View());
    }
    if (hello.status != AppStatus::Complete) {
        line.Clear();
        if (hello.status == AppStatus::Cut)
            line.Add("   Truncated: the hello is cut at byte ").Decimal(hello.problemOffset);
        else
            line.Add("   Malformed: a length in the hello runs past it (byte ")
                .Decimal(hello.problemOffset)
                .Add(")");
        lines.Append(line.View());
    }
}

} // namespace

void AppendTlsInfo(const TlsMessage& tls, TextSink& line) {
    line.Add("TLS");
    std::string_view previous;
    char separator = ' ';
    for (std::size_t i = 0; i < tls.recordCount; ++i) {
        const TlsRecord& record = tls.records[i];
        ForEachName(record, [&](std::string_view name) {
            // Runs of the same record (application data above all) are named once.
            if (name == previous)
                return;
            previous = name;
            line.Add(separator);
            if (separator == ' ')
                separator = ',';
            else
                line.Add(' ');
            line.Add(name);
            if (name == "ClientHello" && tls.hasHello && tls.hello.serverNameLength != 0)
                line.Add(' ').Escaped(tls.hello.serverName, tls.hello.serverNameLength);
        });
        if (record.hasAlert) {
            line.Add(' ');
            AppendAlertText(line, record);
        }
    }
}

void AppendTlsDetails(const TlsMessage& tls, DetailLines& lines) {
    Line line;
    bool helloShown = false;
    for (std::size_t i = 0; i < tls.recordCount; ++i) {
        const TlsRecord& record = tls.records[i];
        lines.Append("TLS Record:");
        line.Clear();
        line.Add("   Content type: ").Decimal(record.contentType).Add(" (");
        line.Add(TlsContentTypeName(record.contentType)).Add(')');
        lines.Append(line.View());
        line.Clear();
        line.Add("   Version: ");
        AppendVersion(line, record.version);
        lines.Append(line.View());
        line.Clear();
        line.Add("   Length: ").Decimal(record.length);
        lines.Append(line.View());
        if (record.encrypted) {
            lines.Append("   Encrypted");
        } else if (record.hasAlert) {
            line.Clear();
            line.Add("   Alert: ");
            AppendAlertText(line, record);
            lines.Append(line.View());
        }
        for (std::size_t h = 0; h < record.handshakeCount; ++h) {
            line.Clear();
            line.Add("   Handshake: ").Decimal(record.handshakeTypes[h]).Add(" (");
            line.Add(TlsHandshakeTypeName(record.handshakeTypes[h])).Add(')');
            lines.Append(line.View());
            std::uint8_t type = record.handshakeTypes[h];
            if (tls.hasHello && !helloShown && type == tls.hello.handshakeType) {
                helloShown = true;
                AppendHelloLines(tls.hello, lines);
            }
        }
        if (record.moreHandshakes)
            lines.Append("   More handshake messages follow");
        if (record.presentLength < record.length) {
            line.Clear();
            line.Add("   Truncated: ").Decimal(record.presentLength).Add(" of the record's ");
            line.Decimal(record.length).Add(" bytes are here");
            lines.Append(line.View());
        }
    }
    if (tls.moreRecords)
        lines.Append("   More records follow");
    if (tls.trailer != 0) {
        line.Clear();
        line.Add("   Then ").Decimal(tls.trailer).Add(" bytes that begin no record");
        lines.Append(line.View());
    }
}

} // namespace quillet
