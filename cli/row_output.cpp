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

namespace {

// The text into `to`: a copy into the storage it already has (the usual
// case once a row's strings have grown), without assign's handling of a
// text that overlaps the string.
void Put(std::string& to, std::string_view text) {
    to.clear();
    if (!text.empty())
        to.append(text.data(), text.size());
}

} // namespace

void RowTexts::SetColumnText(int column, std::string_view text) {
    if (column == kSummaryColumn)
        Put(summary, text);
    else if (column == kMacColumn)
        Put(mac, text);
    else if (column == kInfoColumn)
        Put(info, text);
}

} // namespace quillet::cli
