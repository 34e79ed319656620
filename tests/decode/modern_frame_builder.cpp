#include "tests/decode/modern_frame_builder.h"

#include <arpa/inet.h>
#include <stdexcept>

namespace quillet::test {
namespace {

void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, static_cast<std::uint16_t>(v >> 16));
    Put16(b, static_cast<std::uint16_t>(v));
}

} // namespace

Ip6 Ip6Of(const char* text) {
    Ip6 a{};
    if (inet_pton(AF_INET6, text, a.data()) != 1)
        throw std::invalid_argument(text);
    return a;
}

Bytes VlanTagged(Mac destination, Mac source,
                 std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> tags,
                 std::uint16_t type, const Bytes& payload) {
    Bytes b;
    for (std::uint8_t x : destination.b)
        b.push_back(x);
    for (std::uint8_t x : source.b)
        b.push_back(x);
    for (const auto& [tagType, control] : tags) {
        Put16(b, tagType);
        Put16(b, control);
    }
    Put16(b, type);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Ipv6(const Ipv6Fields& f, const Bytes& payload) {
    Bytes b;
    Put32(b, (6u << 28) | (static_cast<std::uint32_t>(f.trafficClass) << 20) |
                 (f.flowLabel & 0xfffff));
    const std::size_t length = f.extensions.size() + payload.size();
    Put16(b, static_cast<std::uint16_t>(f.payloadLength >= 0 ? f.payloadLength : length));
    b.push_back(f.nextHeader);
    b.push_back(f.hopLimit);
    b.insert(b.end(), f.source.begin(), f.source.end());
    b.insert(b.end(), f.destination.begin(), f.destination.end());
    b.insert(b.end(), f.extensions.begin(), f.extensions.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Extension(std::uint8_t next, const Bytes& body) {
    Bytes b{next, 0};
    b.insert(b.end(), body.begin(), body.end());
    while (b.size() % 8 != 0)
        b.push_back(0);
    b[1] = static_cast<std::uint8_t>(b.size() / 8 - 1);
    return b;
}

Bytes FragmentHeader(std::uint8_t next, std::uint16_t offset, bool more, std::uint32_t id) {
    Bytes b{next, 0};
    Put16(b, static_cast<std::uint16_t>((offset << 3) | (more ? 1 : 0)));
    Put32(b, id);
    return b;
}

void SetChecksum6(Bytes& segment, const Ip6& source, const Ip6& destination,
                  std::uint8_t nextHeader) {
    const std::size_t at = nextHeader == 6 ? 16 : nextHeader == 17 ? 6 : 2;
    segment[at] = segment[at + 1] = 0;
    Bytes pseudo(source.begin(), source.end());
    pseudo.insert(pseudo.end(), destination.begin(), destination.end());
    Put32(pseudo, static_cast<std::uint32_t>(segment.size()));
    pseudo.insert(pseudo.end(), {0, 0, 0, nextHeader});
    pseudo.insert(pseudo.end(), segment.begin(), segment.end());
    std::uint16_t sum = ReferenceChecksum(pseudo);
    if (nextHeader == 17 && sum == 0)
        sum = 0xffff;
    segment[at] = static_cast<std::uint8_t>(sum >> 8);
    segment[at + 1] = static_cast<std::uint8_t>(sum);
}

Bytes Ipv6Packet(const Ipv6Fields& f, Bytes segment) {
    std::uint8_t last = f.nextHeader;
    if (!f.extensions.empty()) {
        // The last extension's next header names the segment.
        std::size_t at = 0;
        std::uint8_t next = f.nextHeader;
        while (at < f.extensions.size() && (next == 0 || next == 43 || next == 44 || next == 60)) {
            const std::uint8_t* e = f.extensions.data() + at;
            next = e[0];
            at += next == 44 ? 8 : (static_cast<std::size_t>(e[1]) + 1) * 8;
        }
        last = next;
    }
    SetChecksum6(segment, f.source, f.destination, last);
    return Ipv6(f, segment);
}

Bytes Cooked(std::uint16_t packetType, const Bytes& address, std::uint16_t protocol,
             const Bytes& payload) {
    Bytes b;
    Put16(b, packetType);
    Put16(b, 1); // ARPHRD_ETHER
    Put16(b, static_cast<std::uint16_t>(address.size()));
    Bytes padded = address;
    padded.resize(8, 0);
    b.insert(b.end(), padded.begin(), padded.end());
    Put16(b, protocol);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Cooked2(std::uint16_t protocol, std::uint32_t interfaceIndex, std::uint8_t packetType,
              const Bytes& address, const Bytes& payload) {
    Bytes b;
    Put16(b, protocol);
    Put16(b, 0);
    Put32(b, interfaceIndex);
    Put16(b, 1);
    b.push_back(packetType);
    b.push_back(static_cast<std::uint8_t>(address.size()));
    Bytes padded = address;
    padded.resize(8, 0);
    b.insert(b.end(), padded.begin(), padded.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Loopback(std::uint32_t family, bool bigEndian, const Bytes& payload) {
    Bytes b;
    if (bigEndian) {
        Put32(b, family);
    } else {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(family >> (8 * i)));
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

} // namespace quillet::test
