#pragma once

// The fields of one frame, in the order they were found: numbers and texts
// kept in storage that is reused from one frame to the next, so a steady
// stream of frames allocates nothing.

#include "cli/fields/field_table.h"
#include "cli/time_stamp_text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

class FrameFields {
public:
    FrameFields();

    void Clear();
    void SetNumber(FieldId id, std::uint64_t value);
    void SetTime(FieldId id, PacketTime value);
    // Copies `text`, in place of any text the field had.
    void SetText(FieldId id, std::string_view text);
    // Adds `text` to the field's values, comma-separated (several answers of
    // one kind).
    void AddText(FieldId id, std::string_view text);

    [[nodiscard]] bool Has(FieldId id) const { return slots_[Index(id)].set; }
    [[nodiscard]] std::uint64_t Number(FieldId id) const { return slots_[Index(id)].number; }
    [[nodiscard]] PacketTime Time(FieldId id) const { return slots_[Index(id)].time; }
    // Empty for a field the frame lacks.
    [[nodiscard]] std::string_view Text(FieldId id) const;
    // The fields set, in the order they were set (each once).
    [[nodiscard]] const std::vector<FieldId>& Order() const { return order_; }

private:
    struct Slot {
        bool set = false;
        std::uint64_t number = 0;
        PacketTime time;
        std::uint32_t textStart = 0;
        std::uint32_t textLength = 0;
    };
    static std::size_t Index(FieldId id) { return static_cast<std::size_t>(id); }
    Slot& Mark(FieldId id);

    std::array<Slot, kFieldCount> slots_;
    std::vector<FieldId> order_;
    std::string texts_;
};

} // namespace quillet::cli
