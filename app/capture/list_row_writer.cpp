#include "app/capture/list_row_writer.h"

#include "app/capture/text_convert.h"

namespace quillet {

void ListRowWriter::SetColumnText(int column, std::string_view text) {
    std::u16string wide = FromAnsi(text);
    const bool toList = list_ != nullptr && row_ >= 0;
    if (copy_ != nullptr && column >= 0 && column < kListColumnsMax) {
        if (toList)
            (*copy_)[static_cast<std::size_t>(column)] = wide;
        else
            (*copy_)[static_cast<std::size_t>(column)] = std::move(wide);
    }
    if (toList)
        list_->SetText(row_, column, std::move(wide));
}

} // namespace quillet
