#include "app/capture/list_row_writer.h"

#include "app/capture/text_convert.h"

namespace quillet {

void ListRowWriter::SetColumnText(int column, std::string_view text) {
    std::u16string wide = FromAnsi(text);
    if (copy_ != nullptr && column >= 0 && column < kListColumnsMax)
        (*copy_)[static_cast<std::size_t>(column)] = wide;
    if (list_ != nullptr && row_ >= 0)
        list_->SetText(row_, column, std::move(wide));
}

} // namespace quillet
