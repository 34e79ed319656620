#pragma once

// The list row that FormatPacketRow fills: column 1 holds the protocol
// summary, column 2 the hardware addresses (column 0, the packet number, is
// set by the caller before FormatPacketRow runs). The full decoding level
// also fills column 3, Info: one line of the application protocol.

#include <string_view>

namespace quillet {

inline constexpr int kSummaryColumn = 1;
inline constexpr int kMacColumn = 2;
inline constexpr int kInfoColumn = 3;

class PacketRow {
public:
    virtual ~PacketRow() = default;
    // Sets the text of one column. The text is only valid during the call.
    virtual void SetColumnText(int column, std::string_view text) = 0;
};

} // namespace quillet
