#pragma once

// PacketRows: what the sorted packet list needs from the model under it, beside
// Qt's item interface: the store's number of the packet a row shows and the text
// of a cell without a QString made for it. The packet list's mirror and the
// display filter's model both provide it; their rows come in arrival order.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::ui {

class PacketRows {
public:
    virtual ~PacketRows() = default;

    // The store's number of the packet in `row`; nullopt outside the rows.
    [[nodiscard]] virtual std::optional<std::uint32_t> PacketNumberAt(int row) const = 0;
    // The text of a cell ("" outside the rows). It stays valid until the next call
    // or the next change of the rows, and until the rows change when TextsStay().
    [[nodiscard]] virtual std::u16string_view CellText(int row, int column) const = 0;
    [[nodiscard]] virtual bool TextsStay() const = 0;
};

} // namespace quillet::ui
