#pragma once

// The folder of a loaded module: the shared library (or the program) whose code
// or data holds an address. A library finds the files installed beside it this
// way, wherever the installation was put.

#include <filesystem>
#include <optional>

namespace quillet {

// Nothing when no loaded module holds `address`.
[[nodiscard]] std::optional<std::filesystem::path> ModuleFolderOf(const void* address);

} // namespace quillet
