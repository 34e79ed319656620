#include "app/capture/list_row_writer.h"

#include "app/capture/text_convert.h"

namespace quillet {

void ListRowWriter::SetColumnText(int column, std::string_view text) {
    if (row_ >= 0)
        list_.SetText(row_, column, FromAnsi(text));
}

} // namespace quillet
