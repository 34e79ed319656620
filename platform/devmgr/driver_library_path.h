#pragma once

// Finds the shared library that a registration's "Dll" value names.
//
// The value is a plain file name; names with a folder part are refused, so a
// registry entry can only choose among the libraries in the known folders. A
// name ending in ".dll" stands for its Linux form: "quilldrv.dll" is
// "libquilldrv.so". The folders, in order: those added with
// AddDriverSearchFolder, $QUILLET_DRIVER_DIR (for tests; not for a program
// with raised privileges), the running program's folder and its ../lib, and
// the private library folder this library was loaded from (lib/quillet of
// the installation, build/lib/quillet of the build tree).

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
