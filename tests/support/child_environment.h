#pragma once

// The environment for a child process: this process's own, with every variable
// named in `settings` ("NAME=value") replaced by the given value. The C library's
// getenv takes the first match, so a value appended behind an inherited one
// would never be seen; here the inherited entries of those names are dropped.

#include <string>
#include <string_view>
#include <unistd.h> // environ
#include <vector>

namespace quillet::testing {

// The entries themselves; ChildEnvironment::Pointers() gives the array execve
// and posix_spawn take, valid while the object lives.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::string>& settings) {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            bool replaced = false;
            for (const std::string& s : settings)
                replaced = replaced || NameOf(entry) == NameOf(s);
            if (!replaced)
                entries_.emplace_back(entry);
        }
        entries_.insert(entries_.end(), settings.begin(), settings.end());
        for (std::string& e : entries_)
            pointers_.push_back(e.data());
        pointers_.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    [[nodiscard]] char* const* Pointers() const { return pointers_.data(); }
    [[nodiscard]] const std::vector<std::string>& Entries() const { return entries_; }

private:
    static std::string_view NameOf(std::string_view entry) {
        return entry.substr(0, entry.find('='));
    }

    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

} // namespace quillet::testing
