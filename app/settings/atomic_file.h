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
    [[nodiscard]] bool ok() const { return code == 0; }
};

// Writes `parts` one after another to a new file beside `path`, flushes it to
// disk and renames it over `path`, so that a crash or a failed write at any
// point leaves the previous file intact. The new file has mode 0600.
// Errors: 54 for a path that names a folder, 53 when the file cannot be created,
// 61 when writing, flushing or renaming fails.
FileOutcome ReplaceFileAtomically(const std::filesystem::path& path,
                                  std::span<const std::span<const std::uint8_t>> parts);

} // namespace quillet
