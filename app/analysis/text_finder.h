#pragma once

// Find: the text search over the packet list's rows (summary, Info and MAC
// columns) and, when asked, over each packet's detail lines. TextFinder says
// whether a text holds the searched text; FindWalk visits the rows from the
// one after the current row (or before it, going back) round to the current
// row itself, a slice of rows at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::analysis {

class TextFinder {
public:
    // Letters A-Z compare without their case unless `matchCase`.
    TextFinder(std::u16string_view needle, bool matchCase);

    // An empty needle matches nothing.
    [[nodiscard]] bool Matches(std::u16string_view text) const;
    [[nodiscard]] bool Matches(std::string_view text) const;
    [[nodiscard]] bool Empty() const { return needle_.empty(); }

private:
    std::u16string needle_;
    bool matchCase_;
};

enum class FindDirection : std::uint8_t { Forward, Backward };

class FindWalk {
public:
    // Over rows 0 to rowCount - 1, starting next to `current` (-1: none, so a
    // forward walk starts at row 0 and a backward one at the last row).
    FindWalk(int rowCount, int current, FindDirection direction);

    // Tries at most `budget` rows with `matches(row)`; the first row it takes
    // ends the walk. nullopt while rows are left (Done() false) or when none
    // matched (Done() true).
    template <typename Matches>
    std::optional<int> Step(int budget, Matches&& matches) {
        while (budget-- > 0 && left_ > 0) {
            const int row = row_;
            --left_;
            row_ = direction_ == FindDirection::Forward ? (row_ + 1) % rowCount_
                                                        : (row_ + rowCount_ - 1) % rowCount_;
            if (matches(row)) {
                left_ = 0;
                found_ = row;
                return row;
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] bool Done() const { return left_ <= 0; }
    [[nodiscard]] std::optional<int> Found() const { return found_; }

private:
    int rowCount_;
    int row_ = 0;
    int left_ = 0;
    FindDirection direction_;
    std::optional<int> found_;
};

} // namespace quillet::analysis
