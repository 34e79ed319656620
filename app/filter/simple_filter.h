#pragma once

// The two-condition filter builder of the filter dialog's "Simple" mode. It checks the
// rows' selections and texts and turns them into FilterText, or describes the failure
// (message, the box that gets the focus, whether that box's text is selected). The dialog
// shows the message and moves the focus; nothing here knows about widgets.

#include "app/decode/decode_level.h"
#include "app/filter/filter_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::filter {

// Index of a row's field, in the order of the field list.
enum SimpleField : std::int32_t {
    FieldNone = -1,
    FieldProtocol = 0,
    FieldSourcePort = 1,
    FieldDestinationPort = 2,
    FieldSourceIPv4 = 3,
    FieldDestinationIPv4 = 4,
    FieldSourceMac = 5,
    FieldDestinationMac = 6,
};

// The field list's entries; the position in the list is the field index.
inline constexpr std::array<std::u16string_view, 7> kFieldListEntries = {
    u"Protocol",
    u"Source Port",
    u"Destination Port",
    u"Source IP Address",
    u"Destination IP Address",
    u"Source MAC",
    u"Destination MAC",
};

// Selection of a row's "IS" list.
enum SimpleIs : std::int32_t {
    IsNone = -1,
    Is = 0,
    IsNot = 1,
};

// Selection of the joining list between the two rows.
enum SimpleJoin : std::int32_t {
    JoinNone = -1,
    JoinNoCondition = 0,
    JoinAnd = 1,
    JoinOr = 2,
};

// One condition row as the dialog holds it.
struct ConditionRow {
    std::int32_t field = FieldNone; // SimpleField, -1 when none is chosen
    std::int32_t is = IsNone;       // SimpleIs, -1 when none is chosen
    std::u16string value;           // the value box, exactly as typed (never trimmed)
    std::u16string protocol;        // the protocol box, exactly as shown
};

// The box of a row that receives the focus after a failed build.
enum class FocusBox {
    None,     // the focus stays where it is
    Value,    // the row's value box
    Protocol, // the row's protocol box
};

// Why a build failed. With no message the dialog shows nothing and stays as it is.
struct BuildFailure {
    std::optional<std::u16string> message;
    int row = 0; // 1 or 2: the row whose box is named; 0 with FocusBox::None
    FocusBox focus = FocusBox::None;
    bool selectAll = false; // select the box's whole text (an edit box also scrolls)
};

// The outcome of BuildSimpleFilter: the text, or the failure.
struct SimpleFilterResult {
    std::optional<FilterText> text;
    BuildFailure failure; // meaningful only without text

    [[nodiscard]] bool Ok() const { return text.has_value(); }
};

// Builds the FilterText of row 1, the joining choice (SimpleJoin) and row 2. Row 2 is
// looked at only when the joining choice is "AND" or "OR".
// At the full decoding level an IP address box also takes an IPv6 address,
// which becomes "ip6 src host " or "ip6 dst host " and the address.
[[nodiscard]] SimpleFilterResult BuildSimpleFilter(const ConditionRow& row1, std::int32_t join,
                                                   const ConditionRow& row2,
                                                   DecodeLevel level = DecodeLevel::Classic);

// Appends the piece of one row to `out` (after whatever `out` holds). `rowNumber` (1 or 2)
// only decides which row's boxes a failure names. Returns the failure, or nothing.
[[nodiscard]] std::optional<BuildFailure> BuildCondition(int rowNumber, const ConditionRow& row,
                                                         std::u16string& out,
                                                         DecodeLevel level = DecodeLevel::Classic);

} // namespace quillet::filter
