#include "cli/row_output.h"

#include "cli/decimal_text.h"

namespace quillet::cli {

void OutputBuffer::AppendNumber(std::uint32_t n) {
    AppendDecimal(text_, n);
}

bool OutputBuffer::Flush() {
    if (!text_.empty()) {
        if (std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size() && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        text_.clear();
    }
    if (std::fflush(out_) != 0 && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    return !failed_;
}

void RowTexts::SetColumnText(int column, std::string_view text) {
    if (column == kSummaryColumn)
        summary.assign(text);
    else if (column == kMacColumn)
        mac.assign(text);
    else if (column == kInfoColumn)
        info.assign(text);
}

} // namespace quillet::cli
