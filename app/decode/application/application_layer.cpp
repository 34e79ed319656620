#include "app/decode/application/application_layer.h"

#include "app/decode/application/dhcp_text.h"
#include "app/decode/application/dns_text.h"
#include "app/decode/application/http_text.h"
#include "app/decode/application/ntp_text.h"
#include "app/decode/application/quic_text.h"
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

template <std::size_t N>
bool EitherPortIn(const AppPayload& app, const std::uint16_t (&ports)[N]) {
    for (std::uint16_t port : ports)
        if (EitherPort(app, port))
            return true;
    return false;
}

// Ports where a segment that begins no record or start line is still taken
// for the middle of a TLS or HTTP stream.
constexpr std::uint16_t kTlsPorts[] = {443, 465, 563, 636, 853,  989,
                                       990, 992, 993, 995, 5061, 8443};
constexpr std::uint16_t kHttpPorts[] = {80, 591, 3128, 8000, 8008, 8080, 8888};
// QUIC's ports: HTTP/3 and DNS over QUIC, and the usual test port.
constexpr std::uint16_t kQuicPorts[] = {443, 853, 4433, 8443};

// What a payload is taken for, and how its message sits in it.
struct Recognised {
    AppProtocol protocol = AppProtocol::None;
    DnsFlavour flavour = DnsFlavour::Dns;
    bool continuation = false; // TLS or HTTP by port only
};

Recognised Recognise(const AppPayload& app) {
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
        if (EitherPortIn(app, kQuicPorts) || LooksLikeQuicLongHeader(app.payload))
            r.protocol = AppProtocol::Quic;
        return r;
    }
    if (LooksLikeTlsRecord(app.payload)) {
        r.protocol = AppProtocol::Tls;
    } else if (LooksLikeHttp(app.payload)) {
        r.protocol = AppProtocol::Http;
    } else if (EitherPortIn(app, kTlsPorts)) {
        r.protocol = AppProtocol::Tls;
        r.continuation = true;
    } else if (EitherPortIn(app, kHttpPorts)) {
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

std::string_view FlavourLabel(DnsFlavour flavour) {
    return flavour == DnsFlavour::Mdns ? "mDNS" : flavour == DnsFlavour::Llmnr ? "LLMNR" : "DNS";
}

} // namespace

AppProtocol RecogniseApplication(const AppPayload& app) {
    return Recognise(app).protocol;
}

AppProtocol AppendApplicationInfo(const AppPayload& app, std::string& info) {
    Recognised r = Recognise(app);
    switch (r.protocol) {
    case AppProtocol::None:
        break;
    case AppProtocol::Dns: {
        DnsView view = DnsMessageBytes(app);
        DnsMessage dns;
        if (ParseDns(view.message, r.flavour, dns))
            AppendDnsInfo(dns, info);
        else
            info.append(FlavourLabel(r.flavour)).append(" [truncated]");
        break;
    }
    case AppProtocol::Dhcp: {
        DhcpMessage dhcp;
        if (ParseDhcp(app.payload, dhcp))
            AppendDhcpInfo(dhcp, info);
        else
            info.append("DHCP [truncated]");
        break;
    }
    case AppProtocol::Tls: {
        TlsMessage tls;
        if (!r.continuation && ParseTls(app.payload, tls))
            AppendTlsInfo(tls, info);
        else
            AppendTlsContinuationInfo(info);
        break;
    }
    case AppProtocol::Http: {
        HttpMessage http;
        if (!r.continuation && ParseHttp(app.payload, http))
            AppendHttpInfo(http, info);
        else
            AppendHttpContinuationInfo(info);
        break;
    }
    case AppProtocol::Quic: {
        QuicMessage quic;
        if (ParseQuic(app.payload, quic))
            AppendQuicInfo(quic, info);
        break;
    }
    case AppProtocol::Ntp: {
        NtpMessage ntp;
        if (ParseNtp(app.payload, ntp))
            AppendNtpInfo(ntp, info);
        break;
    }
    }
    return r.protocol;
}

void AppendApplicationDetails(const AppPayload& app, DetailLines& lines) {
    Recognised r = Recognise(app);
    switch (r.protocol) {
    case AppProtocol::None:
        break;
    case AppProtocol::Dns: {
        DnsView view = DnsMessageBytes(app);
        DnsMessage dns;
        if (ParseDns(view.message, r.flavour, dns)) {
            AppendDnsDetails(view.message, dns, view.lengthPrefix, lines);
        } else {
            std::string_view label = FlavourLabel(r.flavour);
            lines.AppendJoined(label, " Message : truncated ", label);
        }
        break;
    }
    case AppProtocol::Dhcp: {
        DhcpMessage dhcp;
        if (ParseDhcp(app.payload, dhcp))
            AppendDhcpDetails(app.payload, dhcp, lines);
        else
            lines.Append("DHCP Message : truncated DHCP");
        break;
    }
    case AppProtocol::Tls: {
        TlsMessage tls;
        if (!r.continuation && ParseTls(app.payload, tls))
            AppendTlsDetails(tls, lines);
        else
            AppendTlsContinuationDetails(app.payload, lines);
        break;
    }
    case AppProtocol::Http: {
        HttpMessage http;
        if (!r.continuation && ParseHttp(app.payload, http))
            AppendHttpDetails(app.payload, http, lines);
        else
            AppendHttpContinuationDetails(app.payload, lines);
        break;
    }
    case AppProtocol::Quic: {
        QuicMessage quic;
        if (ParseQuic(app.payload, quic))
            AppendQuicDetails(quic, lines);
        break;
    }
    case AppProtocol::Ntp: {
        NtpMessage ntp;
        if (ParseNtp(app.payload, ntp))
            AppendNtpDetails(ntp, lines);
        break;
    }
    }
}

} // namespace quillet
