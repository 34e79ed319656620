// CFilterParser::TranslateTerm and TranslateExpression: validated tokens into FilterText.

#include "app/filter/filter_parser.h"
#include "app/filter/text_helpers.h"

#include <algorithm>

namespace quillet::filter {

using detail::EqualsNoCase;
using detail::StartsWith;
using detail::StartsWithNoCase;

namespace {

std::u16string Unquoted(std::u16string_view piece) {
    return std::u16string(piece.substr(1, piece.size() - 2));
}

std::u16string DecimalText(std::int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The piece of a tcpport( or udpport( function; false when its argument list is not one
// of "()", "(src)" and "(dest)". Names and directions compare without regard to case, as
// validation accepts them.
bool PortFunctionPiece(std::u16string_view name, std::u16string_view protocol,
                       std::u16string& piece) {
    std::u16string_view direction;
    if (name.size() == 9) {
        if (name[8] != u')') {
            return false;
        }
    } else if (name.size() == 12) {
        if (EqualsNoCase(name.substr(8, 3), u"src")) {
            direction = u"src ";
        }
    } else if (name.size() == 13) {
        if (EqualsNoCase(name.substr(8, 4), u"dest")) {
            direction = u"dst ";
        }
    } else {
        return false;
    }
    piece += protocol;
    piece += direction;
    piece += u"port ";
    return true;
}

// The piece of an ipaddr( function, with the checks of its validation repeated. At the
// full level a quoted IPv6 address gives the same pieces with "ip6".
bool IpaddrPiece(std::u16string_view name, std::u16string& piece, DecodeLevel level) {
    const std::u16string_view argument =
        name.size() > 7 ? name.substr(7, name.size() - 8) : std::u16string_view{};
    const std::vector<std::u16string> pieces = SplitList(argument, u',');
    const auto family = [level](std::u16string_view quoted) -> std::u16string_view {
        if (IsQuotedIPv4(quoted))
            return u"ip ";
        if (level == DecodeLevel::Full && IsQuotedIPv6(quoted))
            return u"ip6 ";
        return {};
    };
    if (pieces.size() == 1 && !family(pieces[0]).empty()) {
        piece += family(pieces[0]);
        piece += u"host ";
        piece += Unquoted(pieces[0]);
        return true;
    }
    if (pieces.size() == 2 && (pieces[0] == u"src" || pieces[0] == u"dest") &&
        !family(pieces[1]).empty()) {
        piece += family(pieces[1]);
        piece += pieces[0] == u"src" ? u"src " : u"dst ";
        piece += u"host ";
        piece += Unquoted(pieces[1]);
        return true;
    }
    return false;
}

} // namespace

std::int32_t CFilterParser::TranslateTerm(std::int32_t first, std::int32_t last,
                                          std::u16string& out) const {
    out.clear();
    const std::int32_t bound = Bound(count_);
    first = std::max(first, std::int32_t{0});
    last = std::min(last, bound - 1);

    const FilterToken* function = nullptr;
    const FilterToken* valueName = nullptr;
    const FilterToken* op = nullptr;
    const FilterToken* number = nullptr;
    bool lpar = false;
    bool rpar = false;
    for (std::int32_t k = first; k <= last; ++k) {
        const FilterToken& token = (*table_)[k];
        switch (token.kind) {
        case FilterTokenKind::Identifier:
            (function == nullptr ? function : valueName) = &token;
            break;
        case FilterTokenKind::Operator:
            op = &token;
            break;
        case FilterTokenKind::Number:
            number = &token;
            break;
        case FilterTokenKind::LPar:
            lpar = true;
            break;
        case FilterTokenKind::RPar:
            rpar = true;
            break;
        default:
            break;
        }
    }

    std::u16string piece;
    if (function != nullptr) {
        const std::u16string_view name = function->text;
        if (StartsWithNoCase(name, u"tcpport(")) {
            if (!PortFunctionPiece(name, u"tcp ", piece)) {
                return -1;
            }
        } else if (StartsWithNoCase(name, u"udpport(")) {
            if (!PortFunctionPiece(name, u"udp ", piece)) {
                return -1;
            }
        } else if (StartsWithNoCase(name, u"ipaddr(")) {
            if (!IpaddrPiece(name, piece, level_)) {
                return -1;
            }
        } else if (StartsWithNoCase(name, u"ipproto")) {
            piece += u"ip proto ";
        } else if (!StartsWithNoCase(name, u"pktsize") && StartsWithNoCase(name, u"proto")) {
            piece += u"ether proto ";
        }
    }

    // The last operator of the term decides, wherever it stands.
    if (op != nullptr) {
        if (op->text == u"<=") {
            piece += u"less ";
        } else if (op->text == u">=") {
            piece += u"greater ";
        } else if (op->text == u"!=" || op->text == u"<>") {
            piece.insert(0, u"not ");
        }
    }

    if (valueName != nullptr) {
        const std::u16string_view value = valueName->text;
        if (StartsWith(value, u"TCP")) {
            piece += u"6 ";
        } else if (StartsWith(value, u"UDP")) {
            piece += u"17 ";
        } else if (StartsWith(value, u"ICM")) {
            piece += u"1 ";
        } else if (value == u"IP") {
            piece += u"2048 ";
        } else if (StartsWith(value, u"ARP")) {
            piece += u"2054 ";
        }
    }

    if (number != nullptr) {
        if (number->tooLarge) {
            return -1;
        }
        piece += DecimalText(number->number);
    }

    // At most one parenthesis of each kind, however many the term holds.
    if (lpar) {
        piece.insert(0, u"(");
    }
    if (rpar) {
        piece += u")";
    }
    out = std::move(piece);
    return 0;
}

bool CFilterParser::TranslateExpression(std::int32_t count, FilterText& out) const {
    out.clear();
    const std::int32_t bound = Bound(count);
    std::int32_t start = 0;
    std::u16string piece;
    for (std::int32_t k = 0; k < bound; ++k) {
        const FilterToken& token = (*table_)[k];
        if (token.kind == FilterTokenKind::Association) {
            if (TranslateTerm(start, k - 1, piece) != 0) {
                return false;
            }
            out += piece;
            out += token.text == u"||" ? u" or " : u" and ";
            start = k + 1;
        } else if (k == bound - 1) {
            if (TranslateTerm(start, k, piece) != 0) {
                return false;
            }
            out += piece;
        }
    }
    return true;
}

} // namespace quillet::filter
