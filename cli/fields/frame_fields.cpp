#include "cli/fields/frame_fields.h"

namespace quillet::cli {

std::optional<FieldId> FieldNamed(std::string_view name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFieldDescriptions[i].name == name)
            return static_cast<FieldId>(i);
    }
    return std::nullopt;
}

FrameFields::FrameFields() {
    order_.reserve(kFieldCount);
    texts_.reserve(4096);
}

void FrameFields::Clear() {
    for (FieldId id : order_)
        slots_[Index(id)].set = false;
    order_.clear();
    texts_.clear();
}

FrameFields::Slot& FrameFields::Mark(FieldId id) {
    Slot& slot = slots_[Index(id)];
    if (!slot.set) {
        slot.set = true;
        order_.push_back(id);
    }
    return slot;
}

void FrameFields::SetNumber(FieldId id, std::uint64_t value) {
    Mark(id).number = value;
}

void FrameFields::SetTime(FieldId id, PacketTime value) {
    Mark(id).time = value;
}

void FrameFields::SetText(FieldId id, std::string_view text) {
    Slot& slot = Mark(id);
    slot.textStart = static_cast<std::uint32_t>(texts_.size());
    slot.textLength = static_cast<std::uint32_t>(text.size());
    texts_.append(text);
}

void FrameFields::AddText(FieldId id, std::string_view text) {
    Slot& slot = slots_[Index(id)];
    // Only the newest text can grow where it is.
    if (!slot.set || slot.textStart + slot.textLength != texts_.size()) {
        SetText(id, text);
        return;
    }
    texts_.push_back(',');
    texts_.append(text);
    slot.textLength += static_cast<std::uint32_t>(text.size() + 1);
}

std::string_view FrameFields::Text(FieldId id) const {
    const Slot& slot = slots_[Index(id)];
    // A field this frame did not set still holds the place of an earlier
    // frame's text, past the end of this frame's texts.
    if (!slot.set)
        return {};
    return std::string_view(texts_).substr(slot.textStart, slot.textLength);
}

} // namespace quillet::cli
