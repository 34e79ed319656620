#pragma once

// Lets FormatPacketRow fill one row of a list control.

#include "app/capture/list_control.h"
#include "app/decode/packet_row.h"

namespace quillet {

class ListRowWriter final : public PacketRow {
public:
    // `copy`, when given, receives every text set as well.
    ListRowWriter(ListControl* list, int row, ListRow* copy = nullptr)
        : list_(list), row_(row), copy_(copy) {}
    void SetColumnText(int column, std::string_view text) override;

private:
    ListControl* list_;
    int row_;
    ListRow* copy_;
};

} // namespace quillet
