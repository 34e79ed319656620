#pragma once

// Whole-file reads and crash-safe whole-file writes for the settings file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quillet {

// The outcome of a file operation: a settings error code (0 on success) and
// the errno of the failing call.
struct FileOutcome {
    std::uint32_t code = 0;
    std::uint32_t system = 0;
    [[nodiscard]] bool Ok() const { return code == 0; }
};

// Writes `parts` one after another to a new file beside `path`, flushes it to
// disk and renames it over `path`, so that a crash or a failed write at any
// point leaves the previous file intact. The new file has mode 0600.
// When `path` is a symbolic link (or a chain of them) the file it points to is
// replaced and the link stays. Temporaries that an earlier, killed save left
// beside the file are removed first.
// Errors: 54 for a path that names a folder or a chain of links without end,
// 53 when the file cannot be created, 61 when writing, flushing or renaming fails.
FileOutcome ReplaceFileAtomically(const std::filesystem::path& path,
                                  std::span<const std::span<const std::uint8_t>> parts);

// The file that `path` names once its symbolic links are followed: `path`
// itself when it is no link, the last target of the chain otherwise (which
// need not exist yet). Empty for a chain longer than the system follows.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Removes the temporaries "<name>.XXXXXX" of `path` (and of the file its links
// lead to) that no running save holds: what a save killed between creating
// its temporary and renaming it left behind. Other files stay untouched.
void RemoveStaleTemporaries(const std::filesystem::path& path);

} // namespace quillet
