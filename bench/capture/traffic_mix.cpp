#include "bench/capture/traffic_mix.h"

#include "base/bytes.h"
#include "bench/support/ones_complement.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace quillet::bench {
namespace {

constexpr std::uint32_t kLocalHosts = 300;
constexpr std::uint32_t kRemoteHosts = 4000;
constexpr std::uint32_t kBusyFlows = 400;
constexpr std::size_t kMinFrame = 60;
constexpr std::size_t kMaxFrame = 1514;

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
        return low + Below(high - low + 1);
    }

private:
    std::uint64_t state_;
};

using Mac = std::array<std::uint8_t, 6>;

struct Host {
    std::uint32_t address = 0;
    Mac mac{};
};

struct Flow {
    std::uint32_t local = 0;  // index of the local host
    std::uint32_t remote = 0; // index of the remote host
    std::uint16_t localPort = 0;
    std::uint16_t remotePort = 0;
    bool tcp = true;
    std::uint32_t sequence = 0;
};

constexpr std::uint16_t kTcpServices[] = {443, 443, 443, 80, 80, 22, 25, 993, 445, 8080, 3389};
constexpr std::uint16_t kUdpServices[] = {53, 53, 53, 123, 1900, 137, 5353, 443, 67, 514};

class MixWriter {
public:
    MixWriter(std::FILE* out, std::uint64_t seed) : out_(out), random_(seed) {
        for (std::uint32_t i = 0; i < kLocalHosts; ++i)
            local_.push_back(MakeHost(0x0a140000u + 10 + i)); // 10.20.0.10 on
        for (std::uint32_t i = 0; i < kRemoteHosts; ++i)
            remote_.push_back(MakeHost(PublicAddress()));
        gateway_ = MakeHost(0x0a140001u);
        for (std::uint32_t i = 0; i < kBusyFlows; ++i)
            busy_.push_back(NewFlow(random_.Below(100) < 80));
    }

    bool Header() {
        std::uint8_t h[24] = {};
        StoreLe32(h, 0xa1b2c3d4);
        StoreLe16(h + 4, 2);
        StoreLe16(h + 6, 4);
        StoreLe32(h + 16, 65535);
        StoreLe32(h + 20, 1);
        return std::fwrite(h, 1, sizeof h, out_) == sizeof h;
    }

    bool Frame() {
        frame_.assign(kMaxFrame, 0);
        const std::uint32_t pick = random_.Below(100);
        std::size_t length = 0;
        if (pick < 62)
            length = Tcp();
        else if (pick < 84)
            length = Udp();
        else if (pick < 88)
            length = Arp();
        else if (pick < 91)
            length = Icmp();
        else if (pick < 92)
            length = Igmp();
        else if (pick < 93)
            length = Fragment();
        else if (pick < 99)
            length = Ipv6();
        else
            length = OtherType();
        if (length < kMinFrame)
            length = kMinFrame; // the padding of short frames
        // About 10,000 frames a second with some jitter.
        micros_ += random_.Between(20, 180);
        std::uint8_t record[16];
        StoreLe32(record, static_cast<std::uint32_t>(1767225600 + micros_ / 1000000));
        StoreLe32(record + 4, static_cast<std::uint32_t>(micros_ % 1000000));
        StoreLe32(record + 8, static_cast<std::uint32_t>(length));
        StoreLe32(record + 12, static_cast<std::uint32_t>(length));
        return std::fwrite(record, 1, sizeof record, out_) == sizeof record &&
               std::fwrite(frame_.data(), 1, length, out_) == length;
    }

private:
    Host MakeHost(std::uint32_t address) {
        Host h;
        h.address = address;
        h.mac = {0x00,
                 static_cast<std::uint8_t>(random_.Below(256)),
                 static_cast<std::uint8_t>(random_.Below(256)),
                 static_cast<std::uint8_t>(random_.Below(256)),
                 static_cast<std::uint8_t>(random_.Below(256)),
                 static_cast<std::uint8_t>(random_.Below(256))};
        return h;
    }

    std::uint32_t PublicAddress() {
        for (;;) {
            const auto a = static_cast<std::uint32_t>(random_.Next());
            const std::uint32_t first = a >> 24;
            if (first != 0 && first != 10 && first != 127 && first < 224)
                return a;
        }
    }

    Flow NewFlow(bool tcp) {
        Flow f;
        f.tcp = tcp;
        f.local = random_.Below(kLocalHosts);
        f.remote = random_.Below(kRemoteHosts);
        f.localPort = static_cast<std::uint16_t>(random_.Between(32768, 60999));
        f.remotePort = tcp ? kTcpServices[random_.Below(std::size(kTcpServices))]
                           : kUdpServices[random_.Below(std::size(kUdpServices))];
        f.sequence = static_cast<std::uint32_t>(random_.Next());
        return f;
    }

    // Seven in ten packets of a protocol belong to a busy flow; the others to
    // a short flow seen once.
    Flow& PickFlow(bool tcp) {
        if (random_.Below(10) < 7) {
            for (int tries = 0; tries < 8; ++tries) {
                Flow& f = busy_[random_.Below(kBusyFlows)];
                if (f.tcp == tcp)
                    return f;
            }
        }
        scratch_ = NewFlow(tcp);
        return scratch_;
    }

    void Ethernet(const Mac& destination, const Mac& source, std::uint16_t type) {
        std::copy(destination.begin(), destination.end(), frame_.begin());
        std::copy(source.begin(), source.end(), frame_.begin() + 6);
        StoreBe16(frame_.data() + 12, type);
    }

    // The IPv4 header at offset 14; `payload` bytes follow it.
    void Ipv4(std::uint32_t source, std::uint32_t destination, std::uint8_t protocol,
              std::size_t payload, std::uint16_t fragment = 0x4000) {
        std::uint8_t* ip = frame_.data() + 14;
        ip[0] = 0x45;
        StoreBe16(ip + 2, static_cast<std::uint16_t>(20 + payload));
        StoreBe16(ip + 4, ++ipId_);
        StoreBe16(ip + 6, fragment);
        ip[8] = random_.Below(4) == 0 ? 128 : 64;
        ip[9] = protocol;
        StoreBe32(ip + 12, source);
        StoreBe32(ip + 16, destination);
        StoreBe16(ip + 10, FoldChecksum(OnesComplementSum(ip, 20)));
    }

    // The TCP or UDP checksum over the pseudo header and the segment at 34.
    void TransportChecksum(std::uint8_t protocol, std::size_t segment, std::size_t at) {
        const std::uint8_t* ip = frame_.data() + 14;
        std::uint32_t sum = OnesComplementSum(ip + 12, 8);
        sum += protocol;
        sum += static_cast<std::uint32_t>(segment);
        sum = OnesComplementSum(frame_.data() + 34, segment, sum);
        std::uint16_t check = FoldChecksum(sum);
        if (protocol == 17 && check == 0)
            check = 0xffff;
        StoreBe16(frame_.data() + 34 + at, check);
    }

    // Endpoints of a flow's packet: outbound from the local host or inbound.
    struct Ends {
        const Host* source;
        const Host* destination;
        Mac sourceMac;
        Mac destinationMac;
        std::uint16_t sourcePort;
        std::uint16_t destinationPort;
    };
    Ends Direction(const Flow& f, bool outbound) {
        const Host& l = local_[f.local];
        const Host& r = remote_[f.remote];
        if (outbound)
            return {&l, &r, l.mac, gateway_.mac, f.localPort, f.remotePort};
        return {&r, &l, gateway_.mac, l.mac, f.remotePort, f.localPort};
    }

    void Fill(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            frame_[i] = static_cast<std::uint8_t>(i * 31 + ipId_);
    }

    std::size_t Tcp() {
        Flow& f = PickFlow(true);
        const std::uint32_t kind = random_.Below(100);
        std::size_t data = 0;
        std::uint8_t flags = 0x10; // ACK
        if (kind < 40) {
            data = 0;
        } else if (kind < 75) {
            data = kMaxFrame - 54;
            flags = 0x18;
        } else if (kind < 96) {
            data = random_.Between(1, 1200);
            flags = 0x18;
        } else if (kind < 98) {
            flags = 0x02; // SYN
        } else if (kind < 99) {
            flags = 0x11; // FIN, ACK
        } else {
            flags = 0x04; // RST
        }
        const bool outbound = data == kMaxFrame - 54 ? random_.Below(5) == 0 : random_.Below(2);
        const Ends e = Direction(f, outbound);
        Ethernet(e.destinationMac, e.sourceMac, 0x0800);
        Ipv4(e.source->address, e.destination->address, 6, 20 + data);
        std::uint8_t* t = frame_.data() + 34;
        StoreBe16(t, e.sourcePort);
        StoreBe16(t + 2, e.destinationPort);
        StoreBe32(t + 4, f.sequence);
        StoreBe32(t + 8, f.sequence ^ 0x5a5a5a5au);
        t[12] = 0x50;
        t[13] = flags;
        StoreBe16(t + 14, 64240);
        f.sequence += static_cast<std::uint32_t>(data);
        Fill(54, 54 + data);
        TransportChecksum(6, 20 + data, 16);
        return 54 + data;
    }

    std::size_t Udp() {
        Flow& f = PickFlow(false);
        const Ends e = Direction(f, random_.Below(2) != 0);
        std::size_t data = 0;
        switch (f.remotePort) {
        case 53:
            data = random_.Between(28, 300);
            break;
        case 123:
            data = 48;
            break;
        case 1900:
            data = random_.Between(120, 400);
            break;
        default:
            data = random_.Between(16, 1200);
            break;
        }
        Mac destinationMac = e.destinationMac;
        std::uint32_t destination = e.destination->address;
        if (f.remotePort == 1900 && e.source == &local_[f.local]) {
            destination = 0xeffffffau; // 239.255.255.250
            destinationMac = {0x01, 0x00, 0x5e, 0x7f, 0xff, 0xfa};
        }
        Ethernet(destinationMac, e.sourceMac, 0x0800);
        Ipv4(e.source->address, destination, 17, 8 + data, 0);
        std::uint8_t* u = frame_.data() + 34;
        StoreBe16(u, e.sourcePort);
        StoreBe16(u + 2, e.destinationPort);
        StoreBe16(u + 4, static_cast<std::uint16_t>(8 + data));
        Fill(42, 42 + data);
        TransportChecksum(17, 8 + data, 6);
        return 42 + data;
    }

    std::size_t Arp() {
        const Host& asker = local_[random_.Below(kLocalHosts)];
        const bool request = random_.Below(2) != 0;
        const Host& other = random_.Below(3) == 0 ? gateway_ : local_[random_.Below(kLocalHosts)];
        const Mac broadcast = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
        const Host& sender = request ? asker : other;
        const Host& target = request ? other : asker;
        Ethernet(request ? broadcast : target.mac, sender.mac, 0x0806);
        std::uint8_t* a = frame_.data() + 14;
        StoreBe16(a, 1);
        StoreBe16(a + 2, 0x0800);
        a[4] = 6;
        a[5] = 4;
        StoreBe16(a + 6, request ? 1 : 2);
        std::copy(sender.mac.begin(), sender.mac.end(), a + 8);
        StoreBe32(a + 14, sender.address);
        if (!request)
            std::copy(target.mac.begin(), target.mac.end(), a + 18);
        StoreBe32(a + 24, target.address);
        return 42;
    }

    std::size_t Icmp() {
        const Flow f = NewFlow(false);
        const bool echo = random_.Below(10) < 8;
        const Ends e = Direction(f, random_.Below(2) != 0);
        const std::size_t body = echo ? 8 + 56 : 8 + 28;
        Ethernet(e.destinationMac, e.sourceMac, 0x0800);
        Ipv4(e.source->address, e.destination->address, 1, body);
        std::uint8_t* c = frame_.data() + 34;
        c[0] = echo ? (random_.Below(2) ? 8 : 0) : 3;
        c[1] = echo ? 0 : 3;
        StoreBe16(c + 4, static_cast<std::uint16_t>(random_.Below(65536)));
        StoreBe16(c + 6, static_cast<std::uint16_t>(random_.Below(1000)));
        Fill(42, 34 + body);
        StoreBe16(c + 2, FoldChecksum(OnesComplementSum(c, body)));
        return 34 + body;
    }

    std::size_t Igmp() {
        const Host& h = local_[random_.Below(kLocalHosts)];
        const std::uint32_t group = 0xe0000000u | random_.Below(0x1000) | 0x00fb0000u;
        const Mac mac = {0x01,
                         0x00,
                         0x5e,
                         static_cast<std::uint8_t>((group >> 16) & 0x7f),
                         static_cast<std::uint8_t>(group >> 8),
                         static_cast<std::uint8_t>(group)};
        Ethernet(mac, h.mac, 0x0800);
        Ipv4(h.address, group, 2, 8, 0);
        std::uint8_t* g = frame_.data() + 34;
        g[0] = 0x16;
        StoreBe32(g + 4, group);
        StoreBe16(g + 2, FoldChecksum(OnesComplementSum(g, 8)));
        return 42;
    }

    // A later fragment of a large UDP datagram: no transport header in it.
    std::size_t Fragment() {
        const Flow f = NewFlow(false);
        const Ends e = Direction(f, false);
        const std::size_t data = random_.Between(200, 1480);
        Ethernet(e.destinationMac, e.sourceMac, 0x0800);
        Ipv4(e.source->address, e.destination->address, 17, data,
             static_cast<std::uint16_t>(random_.Between(1, 400)));
        Fill(34, 34 + data);
        return 34 + data;
    }

    std::size_t Ipv6() {
        const Host& h = local_[random_.Below(kLocalHosts)];
        const Mac mac = {0x33, 0x33, 0x00, 0x00, 0x00, 0xfb};
        Ethernet(mac, h.mac, 0x86dd);
        const std::size_t payload = random_.Between(24, 400);
        std::uint8_t* p = frame_.data() + 14;
        p[0] = 0x60;
        StoreBe16(p + 4, static_cast<std::uint16_t>(payload));
        p[6] = 17;
        p[7] = 255;
        Fill(22, 54 + payload);
        return 54 + payload;
    }

    std::size_t OtherType() {
        const Host& h = local_[random_.Below(kLocalHosts)];
        const Mac mac = {0x01, 0x80, 0xc2, 0x00, 0x00, 0x0e};
        Ethernet(mac, h.mac, 0x88cc);
        Fill(14, 14 + 60);
        return 14 + 60;
    }

    std::FILE* out_;
    Random random_;
    std::vector<Host> local_;
    std::vector<Host> remote_;
    Host gateway_;
    std::vector<Flow> busy_;
    Flow scratch_;
    std::vector<std::uint8_t> frame_;
    std::uint64_t micros_ = 0;
    std::uint16_t ipId_ = 0;
};

} // namespace

bool WriteTrafficMix(const std::filesystem::path& path, std::uint32_t frames, std::uint64_t seed) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::vector<char> buffer(1 << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    MixWriter writer(out, seed);
    bool ok = writer.Header();
    for (std::uint32_t n = 0; ok && n < frames; ++n)
        ok = writer.Frame();
    ok = std::fclose(out) == 0 && ok;
    return ok;
}

} // namespace quillet::bench
