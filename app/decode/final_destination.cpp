#include "app/decode/final_destination.h"

namespace quillet {
namespace {

constexpr std::uint8_t kOptionEnd = 0;
constexpr std::uint8_t kOptionNoOperation = 1;
constexpr std::uint8_t kOptionLooseSourceRoute = 131;
constexpr std::uint8_t kOptionStrictSourceRoute = 137;

IPv4Address AddressAt(ByteView header, std::size_t offset) {
    const std::uint8_t* p = header.data() + offset;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

IPv4Address FindFinalDestination(ByteView header) {
    const IPv4Address none{0, 0, 0, 0};
    if (!header.Has(0, 20))
        return none;
    std::size_t headerLength = static_cast<std::size_t>(header.data()[0] & 0x0f) * 4;
    std::size_t i = 20;
    while (i < headerLength) {
        std::optional<std::uint8_t> type = header.U8(i);
        if (!type)
            return none;
        std::size_t length = 1;
        if (*type != kOptionEnd && *type != kOptionNoOperation) {
            std::optional<std::uint8_t> len = header.U8(i + 1);
            if (!len || *len == 0)
                return none;
            length = *len;
            if (!header.Has(i, length))
                return none;
            if (*type == kOptionLooseSourceRoute || *type == kOptionStrictSourceRoute) {
                // The route's last address; an option shorter than an address
                // still ends within the 20 captured header bytes before it.
                return AddressAt(header, i + length - 4);
            }
        }
        i += length;
    }
    return AddressAt(header, 16);
}

} // namespace quillet
