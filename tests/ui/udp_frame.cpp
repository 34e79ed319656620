#include "udp_frame.h"

namespace quillet::ui::testing {

std::vector<std::uint8_t> UdpFrame(std::uint16_t sourcePort, std::size_t payloadBytes) {
    std::vector<std::uint8_t> f = {
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, // destination MAC
        0x00, 0x66, 0x77, 0x88, 0x99, 0xaa, // source MAC
        0x08, 0x00,                         // IPv4
    };
    const std::uint16_t ipLength = static_cast<std::uint16_t>(20 + 8 + payloadBytes);
    const std::uint8_t ip[20] = {0x45,
                                 0,
                                 std::uint8_t(ipLength >> 8),
                                 std::uint8_t(ipLength),
                                 0x12,
                                 0x34,
                                 0,
                                 0,
                                 64,
                                 17,
                                 0,
                                 0,
                                 192,
                                 168,
                                 0,
                                 1,
                                 192,
                                 168,
                                 0,
                                 2};
    f.insert(f.end(), ip, ip + 20);
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) {
        sum += (f[14 + i] << 8) | f[14 + i + 1];
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    f[14 + 10] = static_cast<std::uint8_t>(~sum >> 8);
    f[14 + 11] = static_cast<std::uint8_t>(~sum);
    const std::uint16_t udpLength = static_cast<std::uint16_t>(8 + payloadBytes);
    const std::uint8_t udp[8] = {std::uint8_t(sourcePort >> 8), std::uint8_t(sourcePort), 0, 53,
                                 std::uint8_t(udpLength >> 8),  std::uint8_t(udpLength),  0, 0};
    f.insert(f.end(), udp, udp + 8);
    for (std::size_t i = 0; i < payloadBytes; ++i) {
        f.push_back(static_cast<std::uint8_t>('a' + i % 26));
    }
    return f;
}

} // namespace quillet::ui::testing
