#include "app/decode/application/application_layer.h"
#include "cli/fields/field_walk.h"

#include <algorithm>

namespace quillet::cli::fields {
namespace {

// At most this many answers' addresses in dns.a.
constexpr int kMostAnswers = 32;

std::string_view LayerName(AppProtocol protocol) {
    switch (protocol) {
    case AppProtocol::Dns:
        return "dns";
    case AppProtocol::Dhcp:
        return "dhcp";
    case AppProtocol::Tls:
        return "tls";
    case AppProtocol::Http:
        return "http";
    case AppProtocol::Quic:
        return "quic";
    case AppProtocol::Ntp:
        return "ntp";
    case AppProtocol::None:
        break;
    }
    return {};
}

std::string_view Text(const char* text, std::size_t length) {
    return {text, length};
}

std::string_view Text(const std::uint8_t* bytes, std::size_t length) {
    return {reinterpret_cast<const char*>(bytes), length};
}

void SetDnsFields(Walk& walk, const AppMessage& m) {
    walk.protocols.Add(LayerName(AppProtocol::Dns));
    const DnsMessage& dns = m.dns;
    FrameFields& f = walk.fields;
    f.SetNumber(FieldId::DnsId, dns.id);
    f.SetNumber(FieldId::DnsFlagsResponse, dns.response ? 1 : 0);
    if (dns.response)
        f.SetNumber(FieldId::DnsFlagsRcode, dns.rcode);
    f.SetNumber(FieldId::DnsCountAnswers, dns.answerCount);
    if (dns.hasQuestion) {
        f.SetText(FieldId::DnsQryName, dns.questionName.View());
        f.SetNumber(FieldId::DnsQryType, dns.questionType);
    }
    constexpr std::uint16_t kTypeA = 1;
    DnsRecordCursor cursor(m.message, dns);
    DnsRecord record{};
    for (int i = 0; i < kMostAnswers && cursor.Next(record); ++i) {
        if (record.section != DnsSection::Answer)
            break;
        if (record.type == kTypeA && record.data.size() == 4) {
            char text[16];
            f.AddText(FieldId::DnsA, {text, IPv4Text(record.data.data(), text)});
        }
    }
}

void SetHttpFields(Walk& walk, const HttpMessage& http) {
    walk.protocols.Add(LayerName(AppProtocol::Http));
    FrameFields& f = walk.fields;
    if (http.kind == HttpKind::Request) {
        f.SetText(FieldId::HttpRequestMethod, Text(http.method, http.methodLength));
        f.SetText(FieldId::HttpRequestUri, Text(http.target, http.targetLength));
        if (http.hostLength > 0)
            f.SetText(FieldId::HttpHost, Text(http.host, http.hostLength));
    } else if (http.statusCode != 0) {
        f.SetNumber(FieldId::HttpResponseCode, http.statusCode);
    }
}

void SetTlsFields(Walk& walk, const TlsMessage& tls) {
    walk.protocols.Add(LayerName(AppProtocol::Tls));
    constexpr std::uint8_t kClientHello = 1;
    if (tls.hasHello && tls.hello.handshakeType == kClientHello && tls.hello.serverNameLength > 0)
        walk.fields.SetText(FieldId::TlsSni,
                            Text(tls.hello.serverName, tls.hello.serverNameLength));
}

} // namespace

void SetApplicationFields(Walk& walk, const TransportPayload& payload) {
    // The parse keeps everything in place (no allocation); one per thread,
    // reused for every frame.
    thread_local AppMessage message{};
    const AppPayload app{payload.tcp ? AppTransport::Tcp : AppTransport::Udp, payload.sourcePort,
                         payload.destinationPort, payload.data};
    ParseApplication(app, message);
    if (message.protocol == AppProtocol::None)
        return;
    if (!message.parsed) {
        // Known by its port alone (the middle of a stream, or cut before its
        // fixed part): the layer is named, as the statistics count it, and
        // has no fields.
        walk.protocols.Add(LayerName(message.protocol));
        return;
    }
    FrameFields& f = walk.fields;
    switch (message.protocol) {
    case AppProtocol::Dns:
        SetDnsFields(walk, message);
        break;
    case AppProtocol::Http:
        SetHttpFields(walk, message.http);
        break;
    case AppProtocol::Tls:
        SetTlsFields(walk, message.tls);
        break;
    case AppProtocol::Dhcp:
        walk.protocols.Add(LayerName(AppProtocol::Dhcp));
        if (message.dhcp.messageType != 0)
            f.SetNumber(FieldId::DhcpOptionDhcp, message.dhcp.messageType);
        break;
    case AppProtocol::Quic:
        walk.protocols.Add(LayerName(AppProtocol::Quic));
        break;
    case AppProtocol::Ntp:
        walk.protocols.Add(LayerName(AppProtocol::Ntp));
        f.SetNumber(FieldId::NtpMode, message.ntp.mode);
        break;
    case AppProtocol::None:
        break;
    }
}

} // namespace quillet::cli::fields
