#include "tests/capture/frames.h"

#include <algorithm>

namespace quillet::test {

std::vector<std::uint8_t> UdpFrame(std::uint16_t sourcePort, std::uint16_t destinationPort,
                                   std::size_t size) {
    size = std::max<std::size_t>(size, 42);
    std::vector<std::uint8_t> f(size, 0);
    const std::uint8_t dst[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::uint8_t src[6] = {0x00, 0x0a, 0x95, 0x9d, 0x68, 0x16};
    std::copy_n(dst, 6, f.begin());
    std::copy_n(src, 6, f.begin() + 6);
    StoreBe16(&f[12], 0x0800);
    std::uint8_t* ip = &f[14];
    ip[0] = 0x45;
    StoreBe16(ip + 2, static_cast<std::uint16_t>(size - 14));
    ip[8] = 64;
    ip[9] = 17;
    const std::uint8_t s[4] = {192, 168, 0, 5};
    const std::uint8_t d[4] = {10, 0, 0, 1};
    std::copy_n(s, 4, ip + 12);
    std::copy_n(d, 4, ip + 16);
    std::uint8_t* udp = ip + 20;
    StoreBe16(udp, sourcePort);
    StoreBe16(udp + 2, destinationPort);
    StoreBe16(udp + 4, static_cast<std::uint16_t>(size - 34));
    return f;
}

std::vector<std::uint8_t> OpaqueFrame(std::size_t size) {
    std::vector<std::uint8_t> f(std::max<std::size_t>(size, 14), 0x5a);
    for (int i = 0; i < 6; ++i) {
        f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x10 + i);
        f[static_cast<std::size_t>(6 + i)] = static_cast<std::uint8_t>(0x20 + i);
    }
    StoreBe16(&f[12], 0x88b5);
    f.resize(size);
    return f;
}

std::vector<std::uint8_t> Record(const std::vector<std::uint8_t>& frame, std::uint32_t seconds,
                                 std::uint32_t micros) {
    std::vector<std::uint8_t> r(CaptureRecordStride(frame.size()), 0);
    CaptureRecordHeader h;
    h.seconds = seconds;
    h.microseconds = micros;
    h.capturedLength = static_cast<std::uint32_t>(frame.size());
    h.wireLength = static_cast<std::uint32_t>(frame.size());
    StoreCaptureRecordHeader(r.data(), h);
    std::copy(frame.begin(), frame.end(), r.begin() + kCaptureRecordHeaderSize);
    return r;
}

std::vector<std::uint8_t> Batch(const std::vector<std::vector<std::uint8_t>>& records) {
    std::vector<std::uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

} // namespace quillet::test
