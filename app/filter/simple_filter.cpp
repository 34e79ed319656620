#include "app/filter/simple_filter.h"

#include "app/filter/filter_messages.h"
#include "app/filter/simple_filter_checks.h"
#include "app/filter/text_helpers.h"

#include <array>

namespace quillet::filter {

namespace {

struct ProtocolPiece {
    std::u16string_view prefix;
    std::u16string_view piece;
};

// Tried in this order, each over the length of its name.
constexpr std::array<ProtocolPiece, 5> kProtocolPieces = {{
    {u"TCP", u"ip proto 6 "},
    {u"UDP", u"ip proto 17 "},
    {u"ICMP", u"ip proto 1 "},
    {u"IP", u"ether proto 2048 "},
    {u"ARP", u"ether proto 2054 "},
}};

void AppendProtocol(std::u16string_view protocol, std::u16string& out) {
    for (const ProtocolPiece& entry : kProtocolPieces) {
        if (detail::StartsWith(protocol, entry.prefix)) {
            out += entry.piece;
            return;
        }
    }
    // A number: an Ethernet type, written in decimal as typed.
    out += u"ether proto ";
    out += protocol;
}

BuildFailure Failure(int rowNumber, std::optional<std::u16string> message, FocusBox focus,
                     bool selectAll) {
    BuildFailure failure;
    failure.message = std::move(message);
    failure.focus = focus;
    failure.row = focus == FocusBox::None ? 0 : rowNumber;
    failure.selectAll = selectAll;
    return failure;
}

BuildFailure MessageFailure(int rowNumber, std::u16string_view format, std::u16string_view text,
                            FocusBox focus, bool selectAll) {
    return Failure(rowNumber, FormatFilterMessage(format, text), focus, selectAll);
}

} // namespace

std::optional<BuildFailure> BuildCondition(int rowNumber, const ConditionRow& row,
                                           std::u16string& out, DecodeLevel level) {
    if (row.field < 0) {
        return Failure(rowNumber, std::u16string(kMsgEnterFilterCondition), FocusBox::Value, false);
    }
    const bool isProtocol = row.field == FieldProtocol;
    if (isProtocol ? row.protocol.empty() : row.value.empty()) {
        return Failure(rowNumber, std::u16string(kMsgEnterFilterCondition),
                       isProtocol ? FocusBox::Protocol : FocusBox::Value, false);
    }
    if (row.is != Is && row.is != IsNot) {
        return Failure(rowNumber, std::nullopt, FocusBox::None, false);
    }
    if (row.is == IsNot) {
        out += u"not ";
    }

    const std::u16string& value = row.value;
    switch (row.field) {
    case FieldProtocol:
        if (!IsValidProtocol(row.protocol)) {
            return MessageFailure(rowNumber, kMsgInvalidProtocol, row.protocol, FocusBox::Protocol,
                                  true);
        }
        AppendProtocol(row.protocol, out);
        break;
    case FieldSourcePort:
    case FieldDestinationPort:
        if (!IsValidPort(value)) {
            return MessageFailure(rowNumber, kMsgInvalidPort, value, FocusBox::Value, false);
        }
        // The leading blank of " src port " and its absence in "dst port " are the
        // system's own pieces; FilterText keeps them.
        out += row.field == FieldSourcePort ? u" src port " : u"dst port ";
        out += value;
        break;
    case FieldSourceIPv4:
    case FieldDestinationIPv4:
        if (level == DecodeLevel::Full && !IsValidIPv4(value) && IsValidIPv6(value)) {
            out += row.field == FieldSourceIPv4 ? u"ip6 src host " : u"ip6 dst host ";
            out += value;
            break;
        }
        if (!IsValidIPv4(value)) {
            return MessageFailure(rowNumber, kMsgInvalidIPv4, value, FocusBox::Value, false);
        }
        out += row.field == FieldSourceIPv4 ? u"ip src host " : u"ip dst host ";
        out += value;
        break;
    case FieldSourceMac:
    case FieldDestinationMac:
        if (!IsValidMac(value)) {
            // Only the source MAC box gets its text selected.
            return MessageFailure(rowNumber, kMsgInvalidMac, value, FocusBox::Value,
                                  row.field == FieldSourceMac);
        }
        out += row.field == FieldSourceMac ? u"ether src " : u"ether dst ";
        out += value;
        break;
    default:
        // A field beyond the list appends nothing.
        break;
    }
    return std::nullopt;
}

SimpleFilterResult BuildSimpleFilter(const ConditionRow& row1, std::int32_t join,
                                     const ConditionRow& row2, DecodeLevel level) {
    SimpleFilterResult result;
    std::u16string out;
    if (auto failure = BuildCondition(1, row1, out, level)) {
        result.failure = std::move(*failure);
        return result;
    }
    if (join < 0) {
        return result; // no message, no focus change
    }
    if (join == JoinAnd) {
        out += u" and ";
    } else if (join == JoinOr) {
        out += u" or ";
    }
    if (join == JoinAnd || join == JoinOr) {
        if (auto failure = BuildCondition(2, row2, out, level)) {
            result.failure = std::move(*failure);
            return result;
        }
    }
    result.text = std::move(out);
    return result;
}

} // namespace quillet::filter
