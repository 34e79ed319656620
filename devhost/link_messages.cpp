#include "devhost/link_messages.h"

namespace quillet::devhost {
namespace {

// The host's byte order for netlink's own headers; both ends are this machine.
std::uint32_t Word(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}
std::uint16_t Half(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::size_t kMessageHeader = 16;  // nlmsghdr
constexpr std::size_t kLinkHeader = 16;     // ifinfomsg
constexpr std::size_t kAttributeHeader = 4; // rtattr
constexpr std::uint16_t kNewLink = 16;      // RTM_NEWLINK
constexpr std::uint16_t kDelLink = 17;      // RTM_DELLINK
constexpr std::uint16_t kDone = 3;          // NLMSG_DONE
constexpr std::uint16_t kIfName = 3;        // IFLA_IFNAME

std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

} // namespace

std::vector<LinkChange> ParseLinkMessages(std::span<const std::uint8_t> datagram) {
    std::vector<LinkChange> changes;
    std::size_t at = 0;
    while (datagram.size() - at >= kMessageHeader) {
        const std::uint8_t* m = datagram.data() + at;
        const std::uint32_t length = Word(m);
        const std::uint16_t type = Half(m + 4);
        if (length < kMessageHeader || length > datagram.size() - at || type == kDone)
            break;
        if ((type == kNewLink || type == kDelLink) && length >= kMessageHeader + kLinkHeader) {
            LinkChange change;
            change.added = type == kNewLink;
            change.index = static_cast<int>(Word(m + kMessageHeader + 4));
            std::size_t a = kMessageHeader + kLinkHeader;
            while (length - a >= kAttributeHeader) {
                const std::uint16_t attributeLength = Half(m + a);
                const std::uint16_t attributeType = Half(m + a + 2);
                if (attributeLength < kAttributeHeader || attributeLength > length - a)
                    break;
                if (attributeType == kIfName) {
                    const char* text = reinterpret_cast<const char*>(m + a + kAttributeHeader);
                    std::size_t n = attributeLength - kAttributeHeader;
                    std::size_t end = 0;
                    while (end < n && text[end] != '\0')
                        ++end;
                    change.name.assign(text, end);
                }
                const std::size_t step = Align4(attributeLength);
                if (step > length - a)
                    break;
                a += step;
            }
            if (!change.name.empty())
                changes.push_back(std::move(change));
        }
        const std::size_t step = Align4(length);
        if (step > datagram.size() - at)
            break;
        at += step;
    }
    return changes;
}

} // namespace quillet::devhost
