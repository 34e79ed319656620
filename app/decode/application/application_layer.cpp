#include "app/decode/application/application_layer.h"

#include "app/decode/application/text_builder.h"

#include <algorithm>

namespace quillet {
namespace {

constexpr std::uint16_t kPortDns = 53;
constexpr std::uint16_t kPortMdns = 5353;
constexpr std::uint16_t kPortLlmnr = 5355;
constexpr std::uint16_t kPortDhcpServer = 67;
constexpr std::uint16_t kPortDhcpClient = 68;
constexpr std::uint16_t kPortNtp = 123;

// The two ports of a payload, the lower first. Which side holds a service's
// port is as likely the one as the other, so a test of the source port first
// would be mispredicted on every other packet; the service's port is most
// often the lower, so a test of the lower first is right for most packets.
struct PortPair {
    std::uint16_t low;
    std::uint16_t high;
    explicit PortPair(const AppPayload& app)
        : low(std::min(app.srcPort, app.dstPort)), high(std::max(app.srcPort, app.dstPort)) {}
};

[[gnu::always_inline]] inline bool EitherPort(PortPair ports, std::uint16_t port) {
    return ports.low == port || ports.high == port;
}

// Ports where a segment that begins no record or start line is still taken
// for the middle of a TLS or HTTP stream.
[[gnu::always_inline]] inline bool IsTlsPort(std::uint16_t port) {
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
[[gnu::always_inline]] inline bool IsHttpPort(std::uint16_t port) {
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
[[gnu::always_inline]] inline bool IsQuicPort(std::uint16_t port) {
    return port == 443 || port == 853 || port == 4433 || port == 8443;
}

// True when either port is one of the set `isInSet` stands for.
[[gnu::always_inline]] inline bool EitherPortIn(PortPair ports, bool (*isInSet)(std::uint16_t)) {
    return isInSet(ports.low) || isInSet(ports.high);
}

// What a payload is taken for, and how its message sits in it.
struct Recognised {
    AppProtocol protocol = AppProtocol::None;
    DnsFlavour flavour = DnsFlavour::Dns;
    bool continuation = false; // TLS or HTTP by port only
};

// Decides what the payload is taken for and returns then(what). `then` is
// called where the decision is made, with constant fields, so that a `then`
// inlined here and switching on the protocol keeps only the one case.
//
// With `http`, a TCP payload that begins an HTTP message is parsed into it
// on the way (the start line is what recognises it, so it is read once).
template <typename Then>
[[gnu::always_inline]] inline auto RecogniseThen(const AppPayload& app, HttpMessage* http,
                                                 const Then& then) {
    using enum AppProtocol;
    if (app.payload.size() == 0)
        return then(Recognised{});
    const PortPair ports(app);
    if (EitherPort(ports, kPortDns))
        return then(Recognised{Dns, DnsFlavour::Dns});
    if (EitherPort(ports, kPortLlmnr))
        return then(Recognised{Dns, DnsFlavour::Llmnr});
    if (app.transport == AppTransport::Udp) {
        if (EitherPort(ports, kPortMdns))
            return then(Recognised{Dns, DnsFlavour::Mdns});
        if ((app.srcPort == kPortDhcpServer || app.srcPort == kPortDhcpClient) &&
            (app.dstPort == kPortDhcpServer || app.dstPort == kPortDhcpClient))
            return then(Recognised{Dhcp});
        if (EitherPort(ports, kPortNtp))
            return then(Recognised{Ntp});
        if (EitherPortIn(ports, IsQuicPort) || LooksLikeQuicLongHeader(app.payload))
            return then(Recognised{Quic});
        return then(Recognised{});
    }
    if (LooksLikeTlsRecord(app.payload))
        return then(Recognised{Tls});
    if (MayBeginHttp(app.payload) &&
        (http != nullptr ? ParseHttp(app.payload, *http) : LooksLikeHttp(app.payload)))
        return then(Recognised{Http});
    if (EitherPortIn(ports, IsTlsPort))
        return then(Recognised{Tls, DnsFlavour::Dns, true});
    if (EitherPortIn(ports, IsHttpPort))
        return then(Recognised{Http, DnsFlavour::Dns, true});
    return then(Recognised{});
}

[[gnu::always_inline]] inline Recognised Recognise(const AppPayload& app, HttpMessage* http) {
    return RecogniseThen(app, http, [](Recognised r) { return r; });
}

// A DNS message over TCP follows its two-byte length; the message ends where
// that length says, or earlier where the bytes do.
struct DnsView {
    ByteView message;
    int lengthPrefix = -1;
};
[[gnu::always_inline]] inline DnsView DnsMessageBytes(const AppPayload& app) {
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

// ParseApplication and ApplicationInfoText, inline in the functions below so
// that the list row's Info line, made for every packet, goes from the ports
// to the text without calls between the steps.
//
// Fill parses what Recognise took the payload for (HTTP is parsed already).
[[gnu::always_inline]] inline void Fill(const AppPayload& app, Recognised r, AppMessage& out) {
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

[[gnu::always_inline]] inline void Parse(const AppPayload& app, AppMessage& out) {
    Fill(app, Recognise(app, &out.http), out);
}

// `protocol` is m.protocol, passed apart so that a constant one folds the
// switch where Recognise decided.
[[gnu::always_inline]] inline std::string_view InfoText(AppProtocol protocol, const AppMessage& m,
                                                        AppInfoStorage& storage) {
    using app_detail::TextSink;
    switch (protocol) {
    case AppProtocol::None:
        return {};
    case AppProtocol::Dns: {
        TextSink line(storage.data(), kDnsLineCapacity);
        if (m.parsed)
            AppendDnsInfo(m.message, m.dns, line);
        else
            line.Add(DnsFlavourLabel(m.dnsFlavour)).Add(" [truncated]");
        return line.View();
    }
    case AppProtocol::Dhcp: {
        if (!m.parsed)
            return "DHCP [truncated]";
        TextSink line(storage.data(), kDhcpLineCapacity);
        AppendDhcpInfo(m.dhcp, line);
        return line.View();
    }
    case AppProtocol::Tls: {
        if (!m.parsed)
            return "TLS continuation";
        TextSink line(storage.data(), kTlsLineCapacity);
        AppendTlsInfo(m.tls, line);
        return line.View();
    }
    case AppProtocol::Http: {
        if (!m.parsed)
            return "HTTP continuation";
        TextSink line(storage.data(), kHttpLineCapacity);
        AppendHttpInfo(m.http, line);
        return line.View();
    }
    case AppProtocol::Quic: {
        if (!m.parsed)
            return {};
        TextSink line(storage.data(), kQuicLineCapacity);
        AppendQuicInfo(m.quic, line);
        return line.View();
    }
    case AppProtocol::Ntp: {
        if (!m.parsed)
            return {};
        TextSink line(storage.data(), kNtpLineCapacity);
        AppendNtpInfo(m.ntp, line);
        return line.View();
    }
    }
    return {};
}

} // namespace

AppProtocol RecogniseApplication(const AppPayload& app) {
    return Recognise(app, nullptr).protocol;
}

void ParseApplication(const AppPayload& app, AppMessage& out) {
    Parse(app, out);
}

std::string_view ApplicationInfoText(const AppMessage& m, AppInfoStorage& storage) {
    return InfoText(m.protocol, m, storage);
}

void AppendApplicationInfo(const AppMessage& m, std::string& info) {
    AppInfoStorage storage;
    info.append(InfoText(m.protocol, m, storage));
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

namespace {

// The Info line made where Recognise decides, each case on its own.
struct MakeInfo {
    const AppPayload& app;
    AppMessage& message;
    AppInfoStorage& storage;
    [[gnu::always_inline]] AppInfo operator()(Recognised r) const {
        Fill(app, r, message);
        return {r.protocol, InfoText(r.protocol, message, storage)};
    }
};

} // namespace

AppInfo MakeApplicationInfo(const AppPayload& app, AppInfoStorage& storage) {
    AppMessage message;
    return RecogniseThen(app, &message.http, MakeInfo{app, message, storage});
}

AppProtocol AppendApplicationInfo(const AppPayload& app, std::string& info) {
    AppInfoStorage storage;
    const AppInfo made = MakeApplicationInfo(app, storage);
    info.append(made.text);
    return made.protocol;
}

void AppendApplicationDetails(const AppPayload& app, DetailLines& lines) {
    AppMessage message;
    ParseApplication(app, message);
    AppendApplicationDetails(message, lines);
}

} // namespace quillet
