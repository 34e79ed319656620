#include "app/decode/transport_checksum.h"

#include "app/decode/final_destination.h"
#include "app/decode/internet_checksum.h"

namespace quillet::decode_detail {
namespace {

constexpr std::size_t kVersion6HeaderLength = 40;

std::uint32_t WordsOf(const std::uint8_t* p, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < count; i += 2)
        sum += LoadBe16(p + i);
    return sum;
}

} // namespace

std::uint32_t IPv4PseudoHeaderSum(ByteView ipHeader, std::uint8_t protocol,
                                  std::uint32_t payloadLength) {
    const std::uint8_t* h = ipHeader.data();
    std::size_t headerLength = static_cast<std::size_t>(h[0] & 0x0f) * 4;
    IPv4Address destination{h[16], h[17], h[18], h[19]};
    if (headerLength != 20)
        destination = FindFinalDestination(ipHeader);
    return WordsOf(h + 12, 4) + WordsOf(destination.data(), 4) + protocol +
           (payloadLength & 0xffff);
}

std::optional<std::uint16_t> Version6Checksum(ByteView networkHeader, ByteView segment,
                                              std::uint8_t nextHeader, std::uint32_t payloadLength,
                                              std::uint16_t fragmentWord) {
    std::optional<std::uint16_t> v6PayloadLength = networkHeader.Be16(4);
    if (!v6PayloadLength || *v6PayloadLength == 0 || fragmentWord != 0)
        return std::nullopt;
    if (!segment.Has(0, payloadLength) || !networkHeader.Has(0, kVersion6HeaderLength))
        return std::nullopt;
    // The segment's length: the version-6 payload length plus the fixed
    // header, less where the transport header starts.
    std::int64_t transportOffset = static_cast<std::int64_t>(networkHeader.data()[0] & 0x0f) * 4;
    std::int64_t length = static_cast<std::int64_t>(*v6PayloadLength) +
                          static_cast<std::int64_t>(kVersion6HeaderLength) - transportOffset;
    if (length < 0 || !segment.Has(0, static_cast<std::size_t>(length)))
        return std::nullopt;
    const std::uint8_t* h = networkHeader.data();
    std::uint32_t sum = WordsOf(h + 8, 32) + static_cast<std::uint32_t>(length >> 16) +
                        static_cast<std::uint32_t>(length & 0xffff) + nextHeader;
    return InternetChecksum(ByteView(segment.data(), static_cast<std::size_t>(length)), sum);
}

} // namespace quillet::decode_detail
