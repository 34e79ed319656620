#include "app/decode/application/application_layer.h"

#include "app/decode/application/dhcp_text.h"
#include "app/decode/application/dns_text.h"
#include "app/decode/application/http_text.h"
#include "app/decode/application/ntp_text.h"
#include "app/decode/application/quic_text.h"
#include "app/decode/application/text_builder.h"
#include "app/decode/application/tls_text.h"

namespace quillet {
namespace {

constexpr std::uint16_t kPortDns = 53;
constexpr std::uint16_t kPortMdns = 5353;
constexpr std::uint16_t kPortLlmnr = 5355;
constexpr std::uint16_t kPortDhcpServer = 67;
constexpr std::uint16_t kPortDhcpClient = 68;
constexpr std::uint16_t kPortNtp = 123;

bool EitherPort(const AppPayload& app, std::uint16_t port) {
    return app.srcPort == port || app.dstPort == port;
}

// Ports where a segment that begins no record or start line is still taken
// for the middle of a TLS or HTTP stream.
bool IsTlsPort(std::uint16_t port) {
    switch (port) {
    case 443:
    case 465:
    case 563:
    case 636:
    case 853:
    case 989:
    case 990:
    case 992:
    case 993:
    case 995:
    case 5061:
    case 8443:
        return true;
    default:
        return false;
    }
}
bool IsHttpPort(std::uint16_t port) {
    switch (port) {
    case 80:
    case 591:
    case 3128:
    case 8000:
    case 8008:
    case 8080:
    case 8888:
        return true;
    default:
        return false;
    }
}
// QUIC's ports: HTTP/3 and DNS over QUIC, and the usual test port.
bool IsQuicPort(std::uint16_t port) {
    return port == 443 || port == 853 || port == 4433 || port == 8443;
}

// True when either port is one of the set `isInSet` stands for.
bool EitherPortIn(const AppPayload& app, bool (*isInSet)(std::uint16_t)) {
    return isInSet(app.srcPort) || isInSet(app.dstPort);
}

// What a payload is taken for, and how its message sits in it.
struct Recognised {
    AppProtocol protocol = AppProtocol::None;
    DnsFlavour flavour = DnsFlavour::Dns;
    bool continuation = false; // TLS or HTTP by port only
};

// With `http`, a TCP payload that begins an HTTP message is parsed into it
// on the way (the start line is what recognises it, so it is read once).
Recognised Recognise(const AppPayload& app, HttpMessage* http) {
    Recognised r;
    if (app.payload.size() == 0)
        return r;
    auto dns = [&r](DnsFlavour flavour) {
        r.protocol = AppProtocol::Dns;
        r.flavour = flavour;
        return r;
    };
    if (EitherPort(app, kPortDns))
        return dns(DnsFlavour::Dns);
    if (EitherPort(app, kPortLlmnr))
        return dns(DnsFlavour::Llmnr);
    if (app.transport == AppTransport::Udp) {
        if (EitherPort(app, kPortMdns))
            return dns(DnsFlavour::Mdns);
        if ((app.srcPort == kPortDhcpServer || app.srcPort == kPortDhcpClient) &&
            (app.dstPort == kPortDhcpServer || app.dstPort == kPortDhcpClient)) {
            r.protocol = AppProtocol::Dhcp;
            return r;
        }
        if (EitherPort(app, kPortNtp)) {
            r.protocol = AppProtocol::Ntp;
            return r;
        }
        if (EitherPortIn(app, IsQuicPort) || LooksLikeQuicLongHeader(app.payload))
            r.protocol = AppProtocol::Quic;
        return r;
    }
    if (LooksLikeTlsRecord(app.payload)) {
        r.protocol = AppProtocol::Tls;
    } else if (MayBeginHttp(app.payload) &&
               (http != nullptr ? ParseHttp(app.payload, *http) : LooksLikeHttp(app.payload))) {
        r.protocol = AppProtocol::Http;
    } else if (EitherPortIn(app, IsTlsPort)) {
        r.protocol = AppProtocol::Tls;
        r.continuation = true;
    } else if (EitherPortIn(app, IsHttpPort)) {
        r.protocol = AppProtocol::Http;
        r.continuation = true;
    }
    return r;
}

// A DNS message over TCP follows its two-byte length; the message ends where
// that length says, or earlier where the bytes do.
struct DnsView {
    ByteView message;
    int lengthPrefix = -1;
};
DnsView DnsMessageBytes(const AppPayload& app) {
    if (app.transport == AppTransport::Udp)
        return {app.payload, -1};
    std::optional<std::uint16_t> length = app.payload.Be16(0);
    if (!length)
        return {ByteView(), -1};
    ByteView rest = app.payload.From(2);
    std::size_t size = rest.size() < *length ? rest.size() : *length;
    return {ByteView(rest.data(), size), *length};
}

// A segment in the middle of a TLS or HTTP stream.
void AppendContinuation(std::string_view title, std::string_view begun, std::size_t size,
                        DetailLines& lines) {
    app_detail::FixedLine<96> line;
    lines.Append(title);
    line.Add("   Data: ").Decimal(size).Add(" bytes of ").Add(begun).Add(" begun earlier");
    lines.Append(line.View());
}

} // namespace

AppProtocol RecogniseApplication(const AppPayload& app) {
    return Recognise(app, nullptr).protocol;
}

void ParseApplication(const AppPayload& app, AppMessage& out) {
    Recognised r = Recognise(app, &out.http);
    out.protocol = r.protocol;
    out.continuation = r.continuation;
    out.parsed = false;
    out.dnsFlavour = r.flavour;
    out.dnsLengthPrefix = -1;
    out.message = app.payload;
    switch (r.protocol) {
    case AppProtocol::None:
        break;
    case AppProtocol::Dns: {
        DnsView view = DnsMessageBytes(app);
        out.message = view.message;
        out.dnsLengthPrefix = view.lengthPrefix;
        out.parsed = ParseDns(view.message, r.flavour, out.dns);
        break;
    }
    case AppProtocol::Dhcp:
        out.parsed = ParseDhcp(app.payload, out.dhcp);
        break;
    case AppProtocol::Tls:
        out.parsed = !r.continuation && ParseTls(app.payload, out.tls);
        break;
    case AppProtocol::Http:
        out.parsed = !r.continuation; // Recognise parsed it
        break;
    case AppProtocol::Quic:
        out.parsed = ParseQuic(app.payload, out.quic);
        break;
    case AppProtocol::Ntp:
        out.parsed = ParseNtp(app.payload, out.ntp);
        break;
    }
}

void AppendApplicationInfo(const AppMessage& m, std::string& info) {
    switch (m.protocol) {
    case AppProtocol::None:
        return;
    case AppProtocol::Dns:
        if (m.parsed)
            AppendDnsInfo(m.message, m.dns, info);
        else
            info.append(DnsFlavourLabel(m.dnsFlavour)).append(" [truncated]");
        return;
    case AppProtocol::Dhcp:
        if (m.parsed)
            AppendDhcpInfo(m.dhcp, info);
        else
            info.append("DHCP [truncated]");
        return;
    case AppProtocol::Tls:
        if (m.parsed)
            AppendTlsInfo(m.tls, info);
        else
            info.append("TLS continuation");
        return;
    case AppProtocol::Http:
        if (m.parsed)
            AppendHttpInfo(m.http, info);
        else
            info.append("HTTP continuation");
        return;
    case AppProtocol::Quic:
        if (m.parsed)
            AppendQuicInfo(m.quic, info);
        return;
    case AppProtocol::Ntp:
        if (m.parsed)
            AppendNtpInfo(m.ntp, info);
        return;
    }
}

void AppendApplicationDetails(const AppMessage& m, DetailLines& lines) {
    switch (m.protocol) {
    case AppProtocol::None:
        return;
    case AppProtocol::Dns:
        if (m.parsed) {
            AppendDnsDetails(m.message, m.dns, m.dnsLengthPrefix, lines);
        } else {
            std::string_view label = DnsFlavourLabel(m.dnsFlavour);
            lines.AppendJoined(label, " Message : truncated ", label);
        }
        return;
    case AppProtocol::Dhcp:
        if (m.parsed)
            AppendDhcpDetails(m.message, m.dhcp, lines);
        else
            lines.Append("DHCP Message : truncated DHCP");
        return;
    case AppProtocol::Tls:
        if (m.parsed)
            AppendTlsDetails(m.tls, lines);
        else
            AppendContinuation("TLS Continuation:", "a record", m.message.size(), lines);
        return;
    case AppProtocol::Http:
        if (m.parsed)
            AppendHttpDetails(m.message, m.http, lines);
        else
            AppendContinuation("HTTP Continuation:", "a message", m.message.size(), lines);
        return;
    case AppProtocol::Quic:
        if (m.parsed)
            AppendQuicDetails(m.quic, lines);
        return;
    case AppProtocol::Ntp:
        if (m.parsed)
            AppendNtpDetails(m.ntp, lines);
        return;
    }
}

AppProtocol AppendApplicationInfo(const AppPayload& app, std::string& info) {
    AppMessage message;
    ParseApplication(app, message);
    AppendApplicationInfo(message, info);
    return message.protocol;
}

void AppendApplicationDetails(const AppPayload& app, DetailLines& lines) {
    AppMessage message;
    ParseApplication(app, message);
    AppendApplicationDetails(message, lines);
}

} // namespace quillet
