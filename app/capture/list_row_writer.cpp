#include "app/capture/list_row_writer.h"

#include "app/capture/text_convert.h"

namespace quillet {

void ListRowWriter::SetColumnText(int column, std::string_view text) {
    const bool toList = list_ != nullptr && row_ >= 0;
    if (copy_ != nullptr && column >= 0 && column < kListColumnsMax) {
        // Converted in place: the copy's strings keep their storage from one
        // row to the next.
        std::u16string& slot = (*copy_)[static_cast<std::size_t>(column)];
        AssignFromAnsi(slot, text);
        if (toList)
            list_->SetText(row_, column, slot);
        return;
    }
    if (toList)
        list_->SetText(row_, column, FromAnsi(text));
}

} // namespace quillet
