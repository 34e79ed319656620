#pragma once

// The user's folders. Each call creates the folder when it is missing (mode
// 0700) and gives nothing when no folder can be had.
//
//   ConfigFolder()    $XDG_CONFIG_HOME/quillet, else ~/.config/quillet
//   StateFolder()     $XDG_STATE_HOME/quillet, else ~/.local/state/quillet
//   RuntimeFolder()   $XDG_RUNTIME_DIR/quillet, else /tmp/quillet-<uid> (private:
//                     owned by the user, mode 0700, refused otherwise)
//   DocumentsFolder() $XDG_DOCUMENTS_DIR or the "Documents" entry of
//                     ~/.config/user-dirs.dirs, else ~/Documents if it exists,
//                     else the home folder (not created)
//
// The environment is read at every call, so tests can point XDG_* elsewhere.

#include <filesystem>
#include <optional>

namespace quillet {

[[nodiscard]] std::optional<std::filesystem::path> ConfigFolder();
[[nodiscard]] std::optional<std::filesystem::path> StateFolder();
[[nodiscard]] std::optional<std::filesystem::path> RuntimeFolder();
[[nodiscard]] std::optional<std::filesystem::path> DocumentsFolder();

} // namespace quillet
