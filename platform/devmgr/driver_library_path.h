#pragma once

// Finds the shared library that a registration's "Dll" value names.
//
// The value is a plain file name; names with a folder part are refused, so a
// registry entry can only choose among the libraries in the known folders. A
// name ending in ".dll" stands for its Linux form: "quilldrv.dll" is
// "libquilldrv.so". The folders, in order: those added with
// AddDriverSearchFolder, the running program's folder and its ../lib, the
// build tree's driver folder, and the installation's library folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::devmgr {

// "quilldrv.dll" -> "libquilldrv.so"; other names unchanged; nothing for a
// name that is empty, has a folder part, or is "." or "..".
[[nodiscard]] std::optional<std::string> DriverLibraryFileName(std::u16string_view dllValue);

[[nodiscard]] std::vector<std::filesystem::path> DriverSearchFolders();
void AddDriverSearchFolder(const std::filesystem::path& folder);

// The first existing regular file of that name in the search folders.
[[nodiscard]] std::optional<std::filesystem::path>
ResolveDriverLibrary(std::u16string_view dllValue);

} // namespace quillet::devmgr
