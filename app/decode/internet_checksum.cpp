#include "app/decode/internet_checksum.h"

namespace quillet {

std::uint16_t InternetChecksum(ByteView bytes, std::uint32_t initialSum) {
    // A 64-bit accumulator cannot overflow for any range a frame can hold;
    // folding it down gives what the 32-bit sum gives for IP-sized ranges.
    std::uint64_t sum = initialSum;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 2; p += 2, n -= 2)
        sum += LoadBe16(p);
    if (n == 1)
        sum += static_cast<std::uint64_t>(p[0]) << 8;
    while ((sum >> 16) != 0)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

} // namespace quillet
