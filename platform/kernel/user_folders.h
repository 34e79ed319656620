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
// A program that keeps its own folders (the driver host, a capture stream's
// private driver) gives their bases with SetUserFolderBases instead of
// rewriting the environment: a given base takes the place of its XDG variable
// for every later call in this process, its forks included.

#include <filesystem>
#include <optional>

namespace quillet {

// Bases that take the place of XDG_CONFIG_HOME, XDG_STATE_HOME and
// XDG_RUNTIME_DIR; an empty one leaves its variable in charge.
struct UserFolderBases {
    std::filesystem::path config;
    std::filesystem::path state;
    std::filesystem::path runtime;
};

// Gives the bases for every later call and returns the ones they replace.
UserFolderBases SetUserFolderBases(UserFolderBases bases);

[[nodiscard]] std::optional<std::filesystem::path> ConfigFolder();
[[nodiscard]] std::optional<std::filesystem::path> StateFolder();
[[nodiscard]] std::optional<std::filesystem::path> RuntimeFolder();
[[nodiscard]] std::optional<std::filesystem::path> DocumentsFolder();

} // namespace quillet
