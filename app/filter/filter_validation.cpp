// CFilterParser::ValidateTerms and the function checks of its terms.

#include "app/filter/filter_parser.h"
#include "app/filter/text_helpers.h"

#include <algorithm>
#include <limits>

namespace quillet::filter {

using detail::StartsWith;
using detail::StartsWithNoCase;

namespace {

bool OperatorIs(const FilterToken& token, std::u16string_view a, std::u16string_view b) {
    return token.kind == FilterTokenKind::Operator && (token.text == a || token.text == b);
}

bool NumberAtMost(const FilterToken& token, std::int32_t limit) {
    return token.kind == FilterTokenKind::Number && !token.tooLarge && token.number >= 0 &&
           token.number <= limit;
}

} // namespace

std::optional<std::int32_t> CFilterParser::CheckIpaddr(std::int32_t i, std::int32_t bound,
                                                       std::int32_t& next) const {
    const Table& t = *table_;
    const std::u16string_view name = t[i].text;
    // The argument list: without "ipaddr(" and without the closing parenthesis.
    const std::u16string_view argument =
        name.size() > 7 ? name.substr(7, name.size() - 8) : std::u16string_view{};
    const std::vector<std::u16string> pieces = SplitList(argument, u',');
    if (pieces.size() == 1) {
        if (!IsQuotedAddress(pieces[0])) {
            return i;
        }
    } else if (pieces.size() == 2) {
        if ((pieces[0] != u"src" && pieces[0] != u"dest") || !IsQuotedAddress(pieces[1])) {
            return i;
        }
    } else {
        return i;
    }

    // After an ipaddr term only ")" tokens, an association or the end may follow.
    std::int32_t k = i + 1;
    if (k < bound && !Is(k, bound, FilterTokenKind::RPar) &&
        !Is(k, bound, FilterTokenKind::Association)) {
        return i + 1;
    }
    while (Is(k, bound, FilterTokenKind::RPar)) {
        ++k;
    }
    if (k < bound) {
        if (!Is(k, bound, FilterTokenKind::Association)) {
            return k;
        }
        if (t[k].text != u"||" && t[k].text != u"&&") {
            return k - 1;
        }
    }
    next = k;
    return std::nullopt;
}

std::optional<std::int32_t> CFilterParser::CheckFunction(std::int32_t i, std::int32_t bound,
                                                         std::int32_t& next) const {
    const Table& t = *table_;
    const std::u16string_view name = t[i].text;
    const bool hasOperator = i + 1 < bound;
    const bool hasValue = i + 2 < bound;

    if (StartsWithNoCase(name, u"tcpport(") || StartsWithNoCase(name, u"udpport(")) {
        const std::u16string_view rest = name.substr(8);
        if (!StartsWithNoCase(rest, u"src)") && !StartsWithNoCase(rest, u"dest)") &&
            !StartsWith(rest, u")")) {
            return i;
        }
        if (!hasOperator || !OperatorIs(t[i + 1], u"==", u"!=")) {
            return i + 1;
        }
        if (!hasValue || t[i + 2].kind != FilterTokenKind::Number || t[i + 2].tooLarge) {
            return i + 2;
        }
        next = i + 2;
        return std::nullopt;
    }
    if (StartsWithNoCase(name, u"ipaddr(")) {
        return CheckIpaddr(i, bound, next);
    }

    // ipproto(), pktsize() and proto(): an operator and a value; ipproto() is tried before
    // proto() because the latter is a suffix of the former's name.
    if (StartsWithNoCase(name, u"ipproto()")) {
        if (!hasOperator || !OperatorIs(t[i + 1], u"==", u"!=")) {
            return i + 1;
        }
        if (!hasValue) {
            return i + 1;
        }
        const FilterToken& value = t[i + 2];
        if (value.kind == FilterTokenKind::Identifier) {
            if (value.text != u"TCP" && value.text != u"UDP" && value.text != u"ICMP") {
                return i + 2;
            }
        } else if (value.kind == FilterTokenKind::Number) {
            if (value.tooLarge || value.number < 0) {
                return i + 2;
            }
        } else {
            return i + 1;
        }
        next = i + 2;
        return std::nullopt;
    }
    if (StartsWithNoCase(name, u"pktsize()")) {
        if (!hasOperator || !OperatorIs(t[i + 1], u">=", u"<=")) {
            return i + 1;
        }
        if (!hasValue || !NumberAtMost(t[i + 2], std::numeric_limits<std::int32_t>::max())) {
            return i + 2;
        }
        next = i + 2;
        return std::nullopt;
    }
    if (StartsWithNoCase(name, u"proto()")) {
        if (!hasOperator || !OperatorIs(t[i + 1], u"==", u"!=")) {
            return i + 1;
        }
        if (!hasValue) {
            return i + 1;
        }
        const FilterToken& value = t[i + 2];
        if (value.kind == FilterTokenKind::Identifier) {
            if (value.text != u"IP" && value.text != u"ARP") {
                return i + 2;
            }
        } else if (value.kind == FilterTokenKind::Number) {
            if (!NumberAtMost(value, 999999)) {
                return i + 2;
            }
        } else {
            return i + 1;
        }
        next = i + 2;
        return std::nullopt;
    }
    return i;
}

std::int32_t CFilterParser::ValidateTerms(std::int32_t first, std::int32_t count) const {
    const std::int32_t bound = Bound(count);
    bool termOpen = false;
    bool afterAssociation = false;
    bool termSeen = false;
    int identifiers = 0;

    std::int32_t i = std::max(first, std::int32_t{0});
    while (i < bound) {
        const FilterToken& token = (*table_)[i];
        // A number too large for 32 bits is refused wherever it stands.
        if (token.kind == FilterTokenKind::Number && token.tooLarge) {
            return i;
        }
        if (!termOpen && token.kind == FilterTokenKind::Identifier) {
            termOpen = true;
            afterAssociation = false;
            termSeen = true;
            identifiers = 1;
            std::int32_t next = i;
            if (const auto error = CheckFunction(i, bound, next)) {
                return *error;
            }
            // The walk goes on from the value token (or, after ipaddr, from the token after
            // its closing parentheses), which the rules below then see.
            i = next;
            continue;
        }
        if (termOpen && token.kind == FilterTokenKind::Identifier) {
            if (identifiers > 2) {
                return i;
            }
            ++identifiers;
        } else if (termOpen && token.kind == FilterTokenKind::Association) {
            termOpen = false;
            identifiers = 0;
            afterAssociation = true;
        }
        ++i;
    }
    if (afterAssociation) {
        return bound;
    }
    return termSeen ? -1 : 0;
}

} // namespace quillet::filter
