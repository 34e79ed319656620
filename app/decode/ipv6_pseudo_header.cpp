#include "app/decode/ipv6_pseudo_header.h"

#include "app/decode/internet_checksum.h"

namespace quillet::decode_detail {

std::optional<std::uint16_t> Ipv6SegmentChecksum(const Ipv6PseudoHeader& pseudo, ByteView segment,
                                                 std::uint32_t length, std::uint8_t nextHeader) {
    if (pseudo.fragmented || !segment.Has(0, length))
        return std::nullopt;
    std::uint32_t sum = 0;
    for (int i = 0; i < 16; i += 2)
        sum += LoadBe16(pseudo.source + i) + LoadBe16(pseudo.destination + i);
    sum += (length >> 16) + (length & 0xffff) + nextHeader;
    return InternetChecksum(ByteView(segment.data(), length), sum);
}

} // namespace quillet::decode_detail
