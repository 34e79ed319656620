#include "app/filter/simple_filter_checks.h"

#include "app/filter/text_helpers.h"

#include <arpa/inet.h>
#include <array>

namespace quillet::filter {

using detail::DigitsValueAtMost;
using detail::IsDecimalDigit;

namespace {

// Calls `group` for every non-empty piece of `text` between `delimiter`s; stops and
// returns false as soon as `group` does.
template <typename Group>
bool ForEachGroup(std::u16string_view text, char16_t delimiter, Group group) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        if (end > start && !group(text.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool IsAllDigits(std::u16string_view text) {
    for (char16_t c : text) {
        if (!IsDecimalDigit(c)) {
            return false;
        }
    }
    return true;
}

bool IsValidProtocol(std::u16string_view text) {
    static constexpr std::array<std::u16string_view, 5> kNames = {u"IP", u"TCP", u"UDP", u"ARP",
                                                                  u"ICMP"};
    for (std::u16string_view name : kNames) {
        if (text == name) {
            return true;
        }
    }
    return IsAllDigits(text) && DigitsValueAtMost(text, 999999);
}

bool IsValidIPv6(std::u16string_view text) {
    // The longest form: eight groups of four digits, or six and a dotted quad.
    constexpr std::size_t kLongest = 45;
    if (text.empty() || text.size() > kLongest)
        return false;
    char ascii[kLongest + 1];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex && c != u':' && c != u'.')
            return false;
        ascii[i] = static_cast<char>(c);
    }
    ascii[text.size()] = '\0';
    unsigned char address[16];
    return inet_pton(AF_INET6, ascii, address) == 1;
}

bool IsValidIPv4(std::u16string_view text) {
    if (text.find(u"..") != std::u16string_view::npos) {
        return false;
    }
    int groups = 0;
    return ForEachGroup(text, u'.', [&groups](std::u16string_view group) {
        ++groups;
        return groups <= 4 && group.size() <= 3 && IsAllDigits(group) &&
               DigitsValueAtMost(group, 255);
    });
}

bool IsValidMac(std::u16string_view text) {
    int groups = 0;
    const bool shortGroups = ForEachGroup(text, u':', [&groups](std::u16string_view group) {
        ++groups;
        return group.size() <= 2;
    });
    return shortGroups && groups == 6;
}

bool IsValidPort(std::u16string_view text) {
    return IsAllDigits(text) && DigitsValueAtMost(text, 65535);
}

} // namespace quillet::filter
