#pragma once

// The ordered output of one detail listing: line 0 is the first item of the
// details list. Lines are only ever appended.
//
// A listing that is cleared and filled again reuses the lines' storage, so
// once a caller's DetailLines has seen listings as long as the next one,
// building it allocates nothing.

#include <cstdarg>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class DetailLines {
public:
    void Append(std::string_view line) { NextLine().assign(line); }
    // The parts, joined, as one line.
    template <typename... Parts>
    void AppendJoined(const Parts&... parts) {
        std::string& line = NextLine();
        line.clear();
        (line.append(std::string_view(parts)), ...);
    }
    [[gnu::format(printf, 2, 3)]] void AppendFormat(const char* format, ...);
    void AppendFormatV(const char* format, va_list args);

    // Empties the listing and keeps the storage for the next one.
    void Clear() { count_ = 0; }

    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] const std::string& operator[](std::size_t i) const { return lines_[i]; }
    [[nodiscard]] std::vector<std::string> Lines() const {
        return {lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count_)};
    }
    [[nodiscard]] std::span<const std::string> View() const { return {lines_.data(), count_}; }
    [[nodiscard]] auto begin() const { return View().begin(); }
    [[nodiscard]] auto end() const { return View().end(); }

private:
    // The next line's string, holding whatever an earlier listing left there.
    std::string& NextLine() {
        if (count_ == lines_.size())
            lines_.emplace_back();
        return lines_[count_++];
    }

    std::vector<std::string> lines_; // the first count_ are the listing
    std::size_t count_ = 0;
};

} // namespace quillet
