#include "app/decode/application/application_layer.h"

#include "app/decode/application/text_builder.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quillet {
namespace {

constexpr std::uint16_t kPortDns = 53;
constexpr std::uint16_t kPortMdns = 5353;
constexpr std::uint16_t kPortLlmnr = 5355;
constexpr std::uint16_t kPortDhcpServer = 67;
constexpr std::uint16_t kPortDhcpClient = 68;
constexpr std::uint16_t kPortNtp = 123;

// Ports where a segment that begins no record or start line is still taken
// for the middle of a TLS or HTTP stream.
constexpr std::uint16_t kTlsPorts[] = {443, 465, 563, 636, 853,  989,
                                       990, 992, 993, 995, 5061, 8443};
constexpr std::uint16_t kHttpPorts[] = {80, 591, 3128, 8000, 8008, 8080, 8888};
// QUIC's ports: HTTP/3 and DNS over QUIC, and the usual test port.
constexpr std::uint16_t kQuicPorts[] = {443, 853, 4433, 8443};

// The protocols each port below kPortTableSize - 1 stands for, as bits, so
// that one look-up per port replaces a chain of tests: which side holds a
// service's port is as likely the one as the other, and a chain over both
// would be mispredicted on most packets. Every port listed above lies below
// the table's last entry, which stands for all higher ports and for none.
constexpr std::uint8_t kClassDns = 1 << 0;
constexpr std::uint8_t kClassLlmnr = 1 << 1;
constexpr std::uint8_t kClassMdns = 1 << 2;
constexpr std::uint8_t kClassNtp = 1 << 3;
constexpr std::uint8_t kClassQuic = 1 << 4;
constexpr std::uint8_t kClassTls = 1 << 5;
constexpr std::uint8_t kClassHttp = 1 << 6;
constexpr std::size_t kPortTableSize = 1 << 14;

constexpr std::array<std::uint8_t, kPortTableSize> kPortClasses = [] {
    std::array<std::uint8_t, kPortTableSize> table{};
    table[kPortDns] |= kClassDns;
    table[kPortLlmnr] |= kClassLlmnr;
    table[kPortMdns] |= kClassMdns;
    table[kPortNtp] |= kClassNtp;
    for (std::uint16_t port : kQuicPorts)
        table[port] |= kClassQuic;
    for (std::uint16_t port : kTlsPorts)
        table[port] |= kClassTls;
    for (std::uint16_t port : kHttpPorts)
        table[port] |= kClassHttp;
    return table;
}();
static_assert(kPortClasses[kPortTableSize - 1] == 0);

// The protocols either port of the payload stands for.
[[gnu::always_inline]] inline std::uint8_t PortClasses(const AppPayload& app) {
    constexpr std::size_t kLast = kPortTableSize - 1;
    return kPortClasses[std::min<std::size_t>(app.srcPort, kLast)] |
           kPortClasses[std::min<std::size_t>(app.dstPort, kLast)];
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
    const std::uint8_t classes = PortClasses(app);
    if ((classes & kClassDns) != 0)
        return then(Recognised{Dns, DnsFlavour::Dns});
    if ((classes & kClassLlmnr) != 0)
        return then(Recognised{Dns, DnsFlavour::Llmnr});
    if (app.transport == AppTransport::Udp) {
        if ((classes & kClassMdns) != 0)
            return then(Recognised{Dns, DnsFlavour::Mdns});
        if ((app.srcPort == kPortDhcpServer || app.srcPort == kPortDhcpClient) &&
            (app.dstPort == kPortDhcpServer || app.dstPort == kPortDhcpClient))
            return then(Recognised{Dhcp});
        if ((classes & kClassNtp) != 0)
            return then(Recognised{Ntp});
        if ((classes & kClassQuic) != 0 || LooksLikeQuicLongHeader(app.payload))
            return then(Recognised{Quic});
        return then(Recognised{});
    }
    if (LooksLikeTlsRecord(app.payload))
        return then(Recognised{Tls});
    if (MayBeginHttp(app.payload) &&
        (http != nullptr ? ParseHttp(app.payload, *http) : LooksLikeHttp(app.payload)))
        return then(Recognised{Http});
    if ((classes & kClassTls) != 0)
        return then(Recognised{Tls, DnsFlavour::Dns, true});
    if ((classes & kClassHttp) != 0)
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
