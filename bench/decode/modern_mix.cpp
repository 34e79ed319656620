#include "bench/decode/modern_mix.h"

#include "base/bytes.h"
#include "bench/support/ones_complement.h"

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace quillet::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Ip6 = std::array<std::uint8_t, 16>;

void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, static_cast<std::uint16_t>(v >> 16));
    Put16(b, static_cast<std::uint16_t>(v));
}
void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
void AppendText(Bytes& b, std::string_view text) {
    b.insert(b.end(), text.begin(), text.end());
}

class Mixer {
public:
    Mixer(MixProfile profile, LinkKind link, std::uint64_t seed)
        : profile_(profile), link_(link), random_(seed) {}

    Bytes Next() { return profile_ == MixProfile::Ipv4 ? NextIpv4() : NextModern(); }

private:
    std::uint32_t Pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    std::array<std::uint8_t, 4> Host4(bool local) {
        if (local)
            return {192, 168, 1, static_cast<std::uint8_t>(2 + Pick(200))};
        const std::uint32_t h = Pick(3000);
        return {203, 0, static_cast<std::uint8_t>(h >> 8 & 0x0f), static_cast<std::uint8_t>(h)};
    }
    Ip6 Host6(bool local) {
        Ip6 a{};
        if (local) {
            a = {0x20, 0x01, 0x0d, 0xb8, 0, 1};
            a[15] = static_cast<std::uint8_t>(2 + Pick(200));
        } else {
            a = {0x20, 0x01, 0x0d, 0xb8, 0xff};
            const std::uint32_t h = Pick(3000);
            a[14] = static_cast<std::uint8_t>(h >> 8);
            a[15] = static_cast<std::uint8_t>(h);
        }
        return a;
    }
    std::uint16_t Ephemeral() { return static_cast<std::uint16_t>(32768 + Pick(28000)); }
    std::string Name() {
        static constexpr std::string_view kNames[] = {"example.org",     "www.example.com",
                                                      "cdn.example.net", "mail.example.org",
                                                      "api.example.com", "a.b.example.io"};
        return std::string(kNames[Pick(std::size(kNames))]);
    }

    // --- application payloads ---
    Bytes DnsQuery(std::uint16_t id, const std::string& name, std::uint16_t type) {
        Bytes b;
        Put16(b, id);
        Put16(b, 0x0100);
        Put16(b, 1);
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, 0);
        QuestionName(b, name);
        Put16(b, type);
        Put16(b, 1);
        return b;
    }
    void QuestionName(Bytes& b, const std::string& name) {
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t dot = name.find('.', start);
            if (dot == std::string::npos)
                dot = name.size();
            b.push_back(static_cast<std::uint8_t>(dot - start));
            AppendText(b, std::string_view(name).substr(start, dot - start));
            start = dot + 1;
        }
        b.push_back(0);
    }
    Bytes DnsResponse(std::uint16_t id, const std::string& name, std::uint16_t type) {
        Bytes b = DnsQuery(id, name, type);
        StoreBe16(b.data() + 2, 0x8180);
        StoreBe16(b.data() + 6, 1);
        Put16(b, 0xc00c);
        Put16(b, type);
        Put16(b, 1);
        Put32(b, 300);
        if (type == 28) {
            Put16(b, 16);
            const Ip6 a = Host6(false);
            b.insert(b.end(), a.begin(), a.end());
        } else {
            Put16(b, 4);
            const auto a = Host4(false);
            b.insert(b.end(), a.begin(), a.end());
        }
        return b;
    }
    Bytes ClientHello(const std::string& server) {
        Bytes ext;
        Put16(ext, 0); // server_name
        Put16(ext, static_cast<std::uint16_t>(server.size() + 5));
        Put16(ext, static_cast<std::uint16_t>(server.size() + 3));
        ext.push_back(0);
        Put16(ext, static_cast<std::uint16_t>(server.size()));
        AppendText(ext, server);
        Bytes hello;
        Put16(hello, 0x0303);
        for (int i = 0; i < 32; ++i)
            hello.push_back(static_cast<std::uint8_t>(Pick(256)));
        hello.push_back(0);
        Put16(hello, 4);
        Put16(hello, 0x1301);
        Put16(hello, 0x1302);
        hello.push_back(1);
        hello.push_back(0);
        Put16(hello, static_cast<std::uint16_t>(ext.size()));
        Append(hello, ext);
        Bytes b{0x16, 0x03, 0x01};
        Put16(b, static_cast<std::uint16_t>(hello.size() + 4));
        b.push_back(1);
        b.push_back(0);
        Put16(b, static_cast<std::uint16_t>(hello.size()));
        Append(b, hello);
        return b;
    }
    Bytes TlsData(std::size_t size) {
        Bytes b{0x17, 0x03, 0x03};
        Put16(b, static_cast<std::uint16_t>(size));
        for (std::size_t i = 0; i < size; ++i)
            b.push_back(static_cast<std::uint8_t>(Pick(256)));
        return b;
    }
    Bytes HttpRequest() {
        static constexpr std::string_view kPaths[] = {"/", "/index.html", "/api/v1/items?id=7",
                                                      "/static/app.js"};
        Bytes b;
        AppendText(b, "GET ");
        AppendText(b, kPaths[Pick(std::size(kPaths))]);
        AppendText(b, " HTTP/1.1\r\nHost: ");
        AppendText(b, Name());
        AppendText(b, "\r\nUser-Agent: bench/1.0\r\nAccept: */*\r\n\r\n");
        return b;
    }
    Bytes HttpResponse() {
        Bytes b;
        AppendText(b, Pick(8) == 0 ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n");
        AppendText(b, "Content-Type: text/html\r\nContent-Length: 120\r\n\r\n");
        for (int i = 0; i < 120; ++i)
            b.push_back('x');
        return b;
    }
    Bytes QuicInitial() {
        Bytes b{0xc3};
        Put32(b, 1);
        b.push_back(8);
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<std::uint8_t>(Pick(256)));
        b.push_back(8);
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<std::uint8_t>(Pick(256)));
        b.push_back(0); // token length
        Put16(b, 0x4000 | 1162);
        for (int i = 0; i < 1162; ++i)
            b.push_back(static_cast<std::uint8_t>(Pick(256)));
        return b;
    }
    Bytes DhcpDiscover() {
        Bytes b{1, 1, 6, 0};
        Put32(b, static_cast<std::uint32_t>(random_()));
        b.resize(b.size() + 20, 0); // secs, flags, ciaddr, yiaddr, siaddr, giaddr
        const std::uint8_t mac[6] = {0x02, 0x1a, 0x2b,
                                     0x3c, 0x4d, static_cast<std::uint8_t>(Pick(256))};
        b.insert(b.end(), mac, mac + 6);
        b.resize(b.size() + 10 + 64 + 128, 0);
        Put32(b, 0x63825363);
        b.insert(b.end(), {53, 1, 1, 50, 4, 192, 168, 1, static_cast<std::uint8_t>(2 + Pick(200))});
        b.push_back(255);
        return b;
    }

    // --- transport and network ---
    Bytes Tcp(std::uint16_t s, std::uint16_t d, std::uint8_t flags, const Bytes& data) {
        Bytes b;
        Put16(b, s);
        Put16(b, d);
        Put32(b, static_cast<std::uint32_t>(random_()));
        Put32(b, static_cast<std::uint32_t>(random_()));
        b.push_back(0x50);
        b.push_back(flags);
        Put16(b, 64240);
        Put32(b, 0);
        Append(b, data);
        return b;
    }
    Bytes Udp(std::uint16_t s, std::uint16_t d, const Bytes& data) {
        Bytes b;
        Put16(b, s);
        Put16(b, d);
        Put16(b, static_cast<std::uint16_t>(8 + data.size()));
        Put16(b, 0);
        Append(b, data);
        return b;
    }
    static std::size_t ChecksumAt(std::uint8_t protocol) {
        return protocol == 6 ? 16 : protocol == 17 ? 6 : 2;
    }
    Bytes Ipv4(std::array<std::uint8_t, 4> s, std::array<std::uint8_t, 4> d, std::uint8_t protocol,
               Bytes segment) {
        if (protocol == 6 || protocol == 17) {
            std::uint32_t sum = OnesComplementSum(s.data(), 4) + OnesComplementSum(d.data(), 4) +
                                protocol + static_cast<std::uint32_t>(segment.size());
            const std::size_t at = ChecksumAt(protocol);
            StoreBe16(segment.data() + at,
                      FoldChecksum(OnesComplementSum(segment.data(), segment.size(), sum)));
        } else if (protocol == 1) {
            StoreBe16(segment.data() + 2,
                      FoldChecksum(OnesComplementSum(segment.data(), segment.size())));
        }
        Bytes h{0x45, 0};
        Put16(h, static_cast<std::uint16_t>(20 + segment.size()));
        Put16(h, static_cast<std::uint16_t>(Pick(65536)));
        Put16(h, 0x4000);
        h.push_back(64);
        h.push_back(protocol);
        Put16(h, 0);
        h.insert(h.end(), s.begin(), s.end());
        h.insert(h.end(), d.begin(), d.end());
        StoreBe16(h.data() + 10, FoldChecksum(OnesComplementSum(h.data(), 20)));
        Append(h, segment);
        return h;
    }
    // `extensions` already chained; `first` names the first header.
    Bytes Ipv6(const Ip6& s, const Ip6& d, std::uint8_t first, const Bytes& extensions,
               std::uint8_t protocol, Bytes segment) {
        if (protocol == 6 || protocol == 17 || protocol == 58) {
            std::uint32_t sum = OnesComplementSum(s.data(), 16) + OnesComplementSum(d.data(), 16) +
                                protocol + static_cast<std::uint32_t>(segment.size());
            const std::size_t at = ChecksumAt(protocol);
            std::uint16_t c = FoldChecksum(OnesComplementSum(segment.data(), segment.size(), sum));
            if (c == 0 && protocol == 17)
                c = 0xffff;
            StoreBe16(segment.data() + at, c);
        }
        Bytes h;
        Put32(h, 0x60000000u | static_cast<std::uint32_t>(Pick(0x100000)));
        Put16(h, static_cast<std::uint16_t>(extensions.size() + segment.size()));
        h.push_back(first);
        h.push_back(protocol == 58 && first == 0 ? 1 : 64);
        h.insert(h.end(), s.begin(), s.end());
        h.insert(h.end(), d.begin(), d.end());
        Append(h, extensions);
        Append(h, segment);
        return h;
    }

    // --- link ---
    Bytes Link(std::uint16_t type, const Bytes& network, bool tagged) {
        Bytes b;
        const std::uint8_t src[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
        const std::uint8_t dst[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
        switch (link_) {
        case LinkKind::Ethernet:
            b.insert(b.end(), dst, dst + 6);
            b.insert(b.end(), src, src + 6);
            if (tagged) {
                if (Pick(4) == 0) {
                    Put16(b, 0x88a8);
                    Put16(b, static_cast<std::uint16_t>(1 + Pick(4094)));
                }
                Put16(b, 0x8100);
                Put16(b, static_cast<std::uint16_t>((Pick(8) << 13) | (1 + Pick(4094))));
            }
            Put16(b, type);
            break;
        case LinkKind::LinuxCooked:
            Put16(b, static_cast<std::uint16_t>(Pick(5)));
            Put16(b, 1);
            Put16(b, 6);
            b.insert(b.end(), src, src + 6);
            Put16(b, 0);
            Put16(b, type);
            break;
        case LinkKind::LinuxCooked2:
            Put16(b, type);
            Put16(b, 0);
            Put32(b, 2 + Pick(4));
            Put16(b, 1);
            b.push_back(static_cast<std::uint8_t>(Pick(5)));
            b.push_back(6);
            b.insert(b.end(), src, src + 6);
            Put16(b, 0);
            break;
        case LinkKind::BsdLoopback: {
            const std::uint32_t family = type == 0x86dd ? 24 : 2;
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<std::uint8_t>(family >> (8 * i)));
            break;
        }
        case LinkKind::OpenBsdLoopback:
            Put32(b, type == 0x86dd ? 24 : 2);
            break;
        case LinkKind::RawIp:
        case LinkKind::RawIPv4:
        case LinkKind::RawIPv6:
            break;
        }
        Append(b, network);
        // Ethernet's minimum frame.
        if (link_ == LinkKind::Ethernet && b.size() < 60)
            b.resize(60, 0);
        return b;
    }
    bool Addressed() const { return link_ == LinkKind::Ethernet; }

    // A frame of a TCP or UDP flow between a local and a remote host, either
    // direction, over IPv4 or IPv6.
    Bytes Flow(bool v6, std::uint8_t protocol, std::uint16_t serverPort, bool toServer,
               const Bytes& data, std::uint8_t flags = 0x18, bool tagged = false) {
        const std::uint16_t client = Ephemeral();
        const std::uint16_t s = toServer ? client : serverPort;
        const std::uint16_t d = toServer ? serverPort : client;
        const Bytes segment = protocol == 6 ? Tcp(s, d, flags, data) : Udp(s, d, data);
        if (v6) {
            Ip6 local = Host6(true), remote = Host6(false);
            return Link(0x86dd,
                        Ipv6(toServer ? local : remote, toServer ? remote : local, protocol, {},
                             protocol, segment),
                        tagged);
        }
        auto local = Host4(true), remote = Host4(false);
        return Link(0x0800,
                    Ipv4(toServer ? local : remote, toServer ? remote : local, protocol, segment),
                    tagged);
    }

    Bytes Icmpv6(std::uint32_t kind) {
        const Ip6 local = Host6(true);
        Ip6 linkLocal = {0xfe, 0x80};
        linkLocal[15] = static_cast<std::uint8_t>(2 + Pick(200));
        Ip6 allNodes = {0xff, 0x02};
        allNodes[15] = 1;
        Bytes m;
        Ip6 s = linkLocal, d = allNodes;
        switch (kind) {
        case 0:
        case 1: // echo request / reply
            m = {static_cast<std::uint8_t>(kind == 0 ? 128 : 129), 0, 0, 0};
            Put16(m, static_cast<std::uint16_t>(Pick(65536)));
            Put16(m, static_cast<std::uint16_t>(Pick(100)));
            for (int i = 0; i < 56; ++i)
                m.push_back(static_cast<std::uint8_t>(i));
            s = local;
            d = Host6(false);
            break;
        case 2: { // neighbour solicitation with the source's link address
            m = {135, 0, 0, 0, 0, 0, 0, 0};
            const Ip6 target = Host6(true);
            m.insert(m.end(), target.begin(), target.end());
            m.insert(m.end(), {1, 1, 0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
            d = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0, target[14], target[15]};
            break;
        }
        case 3: { // neighbour advertisement
            m = {136, 0, 0, 0, 0x60, 0, 0, 0};
            m.insert(m.end(), linkLocal.begin(), linkLocal.end());
            m.insert(m.end(), {2, 1, 0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
            d = Host6(true);
            break;
        }
        case 4: // router solicitation
            m = {133, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
            d = {0xff, 0x02};
            d[15] = 2;
            break;
        default: { // router advertisement with a prefix and the MTU
            m = {134, 0, 0, 0, 64, 0x40};
            Put16(m, 1800);
            Put32(m, 0);
            Put32(m, 0);
            m.insert(m.end(), {3, 4, 64, 0xc0});
            Put32(m, 86400);
            Put32(m, 14400);
            Put32(m, 0);
            const Ip6 prefix = {0x20, 0x01, 0x0d, 0xb8, 0, 1};
            m.insert(m.end(), prefix.begin(), prefix.end());
            m.insert(m.end(), {5, 1, 0, 0});
            Put32(m, 1500);
            break;
        }
        }
        return Link(0x86dd, Ipv6(s, d, 58, {}, 58, m), Addressed() && Pick(10) == 0);
    }

    Bytes ListenerReport() {
        // Hop-by-hop (router alert), then an MLDv2 report of one record.
        const Bytes hopByHop = {58, 0, 5, 2, 0, 0, 1, 0};
        Bytes m = {143, 0, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0};
        const Ip6 group = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb};
        m.insert(m.end(), group.begin(), group.end());
        Ip6 s = {0xfe, 0x80};
        s[15] = static_cast<std::uint8_t>(2 + Pick(200));
        Ip6 d = {0xff, 0x02};
        d[15] = 0x16;
        return Link(0x86dd, Ipv6(s, d, 0, hopByHop, 58, m), false);
    }

    Bytes Arp() {
        Bytes b = {0, 1, 8, 0, 6, 4, 0, static_cast<std::uint8_t>(1 + Pick(2))};
        b.insert(b.end(), {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
        const auto a = Host4(true), c = Host4(true);
        b.insert(b.end(), a.begin(), a.end());
        b.insert(b.end(), 6, 0);
        b.insert(b.end(), c.begin(), c.end());
        return Link(0x0806, b, false);
    }

    Bytes IcmpEcho() {
        Bytes m = {static_cast<std::uint8_t>(Pick(2) == 0 ? 8 : 0), 0, 0, 0};
        Put16(m, static_cast<std::uint16_t>(Pick(65536)));
        Put16(m, static_cast<std::uint16_t>(Pick(100)));
        m.resize(64, 0x61);
        return Link(0x0800, Ipv4(Host4(true), Host4(false), 1, m), false);
    }

    Bytes NextIpv4() {
        const std::uint32_t r = Pick(100);
        if (r < 4 && link_ != LinkKind::RawIp && link_ != LinkKind::RawIPv4 &&
            link_ != LinkKind::BsdLoopback && link_ != LinkKind::OpenBsdLoopback)
            return Arp();
        if (r < 8)
            return IcmpEcho();
        if (r < 30) {
            Bytes data;
            const std::uint16_t port = r < 20 ? 53 : 123;
            data.resize(port == 53 ? 30 : 48, 0x11);
            return Flow(false, 17, port, Pick(2) == 0, data);
        }
        if (r < 60)
            return Flow(false, 6, 443, Pick(2) == 0, {}, 0x10);
        Bytes data(Pick(4) == 0 ? 1400 : 200, 0x42);
        return Flow(false, 6, r < 80 ? 443 : 8080, Pick(2) == 0, data);
    }

    Bytes NextModern() {
        const std::uint32_t r = Pick(100);
        const bool v6 = Pick(2) == 0;
        const bool tagged = Addressed() && Pick(8) == 0;
        if (r < 14) {
            const std::uint16_t id = static_cast<std::uint16_t>(Pick(65536));
            const std::string name = Name();
            const std::uint16_t type = Pick(2) == 0 ? 1 : 28;
            return Flow(v6, 17, 53, r < 7,
                        r < 7 ? DnsQuery(id, name, type) : DnsResponse(id, name, type), 0, tagged);
        }
        if (r < 20)
            return Flow(v6, 6, 443, true, ClientHello(Name()), 0x18, tagged);
        if (r < 40)
            return Flow(v6, 6, 443, Pick(2) == 0, TlsData(r < 30 ? 100 + Pick(1200) : 37), 0x18,
                        tagged);
        if (r < 46)
            return Flow(v6, 6, 80, true, HttpRequest(), 0x18, tagged);
        if (r < 50)
            return Flow(v6, 6, 80, false, HttpResponse(), 0x18, tagged);
        if (r < 66)
            return Flow(v6, 6, Pick(2) == 0 ? 443 : 80, Pick(2) == 0, {}, 0x10, tagged);
        if (r < 72)
            return Flow(v6, 17, 443, true, QuicInitial(), 0, tagged);
        if (r < 74 && !v6) {
            Bytes udp = Udp(68, 67, DhcpDiscover());
            return Link(0x0800, Ipv4({0, 0, 0, 0}, {255, 255, 255, 255}, 17, std::move(udp)),
                        false);
        }
        if (r < 84)
            return Icmpv6(Pick(6));
        if (r < 86)
            return ListenerReport();
        if (r < 90 && link_ != LinkKind::RawIPv6)
            return IcmpEcho();
        if (r < 92 && (Addressed() || link_ == LinkKind::LinuxCooked))
            return Arp();
        Bytes data(200 + Pick(1000), 0x33);
        return Flow(v6, Pick(3) == 0 ? 17 : 6, 8000 + static_cast<std::uint16_t>(Pick(100)),
                    Pick(2) == 0, data, 0x18, tagged);
    }

    MixProfile profile_;
    LinkKind link_;
    std::mt19937_64 random_;
};

} // namespace

std::vector<MixFrame> MakeMix(MixProfile profile, LinkKind link, std::uint32_t count,
                              std::uint64_t seed) {
    Mixer mixer(profile, link, seed);
    std::vector<MixFrame> frames;
    frames.reserve(count);
    while (frames.size() < count) {
        Bytes frame = mixer.Next();
        // Raw links of one version take that version only.
        if (!frame.empty() && ((link == LinkKind::RawIPv4 && (frame[0] >> 4) != 4) ||
                               (link == LinkKind::RawIPv6 && (frame[0] >> 4) != 6)))
            continue;
        if (frame.empty())
            continue;
        frames.push_back({std::move(frame)});
    }
    return frames;
}

bool WriteMix(const std::filesystem::path& path, MixProfile profile, LinkKind link,
              std::uint32_t count, std::uint64_t seed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::uint8_t header[24] = {};
    StoreLe32(header, 0xa1b2c3d4);
    StoreLe16(header + 4, 2);
    StoreLe16(header + 6, 4);
    StoreLe32(header + 16, 65535);
    StoreLe32(header + 20, FileLinkTypeOf(link));
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    constexpr std::uint32_t kStart = 1798934400; // 2027-01-04 00:00:00 UTC
    std::uint32_t n = 0;
    for (const MixFrame& frame : MakeMix(profile, link, count, seed)) {
        std::uint8_t record[16];
        StoreLe32(record, kStart + n / 10000);
        StoreLe32(record + 4, (n % 10000) * 100);
        StoreLe32(record + 8, static_cast<std::uint32_t>(frame.bytes.size()));
        StoreLe32(record + 12, static_cast<std::uint32_t>(frame.bytes.size()));
        ok = ok && std::fwrite(record, 1, sizeof record, f) == sizeof record &&
             std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), f) == frame.bytes.size();
        ++n;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace quillet::bench
