#pragma once

// The 16-byte settings key value: the key material of the application's
// SettingsCipher. It is never in the settings file and never built into the
// program: it lives in a key file of the configuration folder, created at first
// use from the system's random source with mode 0600. A key file that other
// users can read or write is refused. Losing the key file loses the settings,
// which then start from the defaults.

#include "base/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quillet {

inline constexpr std::size_t kSettingsKeySize = 16;
using SettingsKey = std::array<std::uint8_t, kSettingsKeySize>;

// The key file's name in the configuration folder.
inline constexpr std::string_view kSettingsKeyFileName = "quillppccfg.key";

// Reads the key file at `path`, or creates it with 16 random bytes (mode 0600)
// when it does not exist. Errors: 1 for an empty path, 53 when it cannot be
// created or opened, 60 when it cannot be read or does not hold exactly 16
// bytes, 61 when it cannot be written, 71 when no random bytes can be had, 100
// when it is a link, not a plain file owned by the user, or can be read or
// written by others.
Result<SettingsKey> GetOrCreateSettingsKey(const std::filesystem::path& path);

// The key file of the configuration folder: ConfigFolder() / "quillppccfg.key";
// error 17 without a configuration folder.
Result<std::filesystem::path> SettingsKeyFilePath();
Result<SettingsKey> GetOrCreateSettingsKey();

// A one-line text for the user about a failed GetOrCreateSettingsKey.
[[nodiscard]] std::string SettingsKeyErrorText(std::uint32_t code,
                                               const std::filesystem::path& path);

} // namespace quillet
