#pragma once

// Lets FormatPacketRow fill one row of a list control.

#include "app/capture/list_control.h"
#include "app/decode/packet_row.h"

namespace quillet {

class ListRowWriter final : public PacketRow {
public:
    ListRowWriter(ListControl& list, int row) : list_(list), row_(row) {}
    void SetColumnText(int column, std::string_view text) override;

private:
    ListControl& list_;
    int row_;
};

} // namespace quillet
