#pragma once

// The ordered output of one detail listing: line 0 is the first item of the
// details list. Lines are only ever appended.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class DetailLines {
public:
    void Append(std::string_view line) { lines_.emplace_back(line); }
    void Append(std::string&& line) { lines_.push_back(std::move(line)); }

    [[nodiscard]] std::size_t size() const { return lines_.size(); }
    [[nodiscard]] bool empty() const { return lines_.empty(); }
    [[nodiscard]] const std::string& operator[](std::size_t i) const { return lines_[i]; }
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    [[nodiscard]] auto begin() const { return lines_.begin(); }
    [[nodiscard]] auto end() const { return lines_.end(); }

private:
    std::vector<std::string> lines_;
};

} // namespace quillet
