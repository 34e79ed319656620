#include "udp_frame.h"

namespace quillet::ui::testing {

std::vector<std::uint8_t> UdpFrame(std::uint16_t source_port, std::size_t payload_bytes) {
    std::vector<std::uint8_t> f = {
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, // destination MAC
        0x00, 0x66, 0x77, 0x88, 0x99, 0xaa, // source MAC
        0x08, 0x00,                         // IPv4
    };
    const std::uint16_t ip_length = static_cast<std::uint16_t>(20 + 8 + payload_bytes);
    const std::uint8_t ip[20] = {0x45,
                                 0,
                                 std::uint8_t(ip_length >> 8),
                                 std::uint8_t(ip_length),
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
    const std::uint16_t udp_length = static_cast<std::uint16_t>(8 + payload_bytes);
    const std::uint8_t udp[8] = {std::uint8_t(source_port >> 8), std::uint8_t(source_port), 0, 53,
                                 std::uint8_t(udp_length >> 8),  std::uint8_t(udp_length),  0, 0};
    f.insert(f.end(), udp, udp + 8);
    for (std::size_t i = 0; i < payload_bytes; ++i) {
        f.push_back(static_cast<std::uint8_t>('a' + i % 26));
    }
    return f;
}

} // namespace quillet::ui::testing
