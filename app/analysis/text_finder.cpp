#include "app/analysis/text_finder.h"

#include <algorithm>
#include <type_traits>

namespace quillet::analysis {
namespace {

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

template <typename Text>
bool Contains(const Text& text, const std::u16string& needle, bool matchCase) {
    if (needle.empty() || text.size() < needle.size())
        return false;
    const auto same = [matchCase](auto a, char16_t b) {
        const auto wide = static_cast<char16_t>(static_cast<std::make_unsigned_t<decltype(a)>>(a));
        return matchCase ? wide == b : Fold(wide) == b;
    };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), same) != text.end();
}

} // namespace

TextFinder::TextFinder(std::u16string_view needle, bool matchCase)
    : needle_(needle), matchCase_(matchCase) {
    if (!matchCase_)
        std::transform(needle_.begin(), needle_.end(), needle_.begin(), Fold);
}

bool TextFinder::Matches(std::u16string_view text) const {
    return Contains(text, needle_, matchCase_);
}

bool TextFinder::Matches(std::string_view text) const {
    // The decoders' texts are single bytes, each one character.
    return Contains(text, needle_, matchCase_);
}

FindWalk::FindWalk(int rowCount, int current, FindDirection direction)
    : rowCount_(rowCount), direction_(direction) {
    if (rowCount_ <= 0)
        return;
    left_ = rowCount_;
    if (current < 0 || current >= rowCount_)
        row_ = direction_ == FindDirection::Forward ? 0 : rowCount_ - 1;
    else
        row_ = direction_ == FindDirection::Forward ? (current + 1) % rowCount_
                                                    : (current + rowCount_ - 1) % rowCount_;
}

} // namespace quillet::analysis
