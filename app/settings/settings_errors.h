#pragma once

// The settings store's own error codes (0 is success). The store records one of
// these with the system's error of the moment after every operation.

#include <cstdint>

namespace quillet::settings_error {

inline constexpr std::uint32_t kNone = 0;
// Argument missing, empty, or a name longer than 31 characters.
inline constexpr std::uint32_t kBadArgument = 1;
inline constexpr std::uint32_t kCipherFailed = 2;
inline constexpr std::uint32_t kNoMoreKeys = 15;
inline constexpr std::uint32_t kKeyNotFound = 16;
// No configuration folder can be had for the settings file.
inline constexpr std::uint32_t kNoSettingsFolder = 17;
inline constexpr std::uint32_t kOutOfMemory = 47;

// File errors.
inline constexpr std::uint32_t kNoFileSet = 52;
inline constexpr std::uint32_t kFileMissing = 53; // missing, or cannot be created or opened
inline constexpr std::uint32_t kBadFileName = 54; // contains '*' or '?', or names a folder
inline constexpr std::uint32_t kFileNotOpen = 55;
inline constexpr std::uint32_t kFileAlreadyOpen = 57;
inline constexpr std::uint32_t kSeekFailed = 59;
inline constexpr std::uint32_t kReadFailed = 60;
inline constexpr std::uint32_t kWriteFailed = 61;
inline constexpr std::uint32_t kDeleteFailed = 62;
inline constexpr std::uint32_t kFileKeptOpen = 63;

// Cipher errors.
inline constexpr std::uint32_t kBadProviderSelector = 68;
inline constexpr std::uint32_t kAcquireContextFailed = 69;
inline constexpr std::uint32_t kNoKeyMaterial = 70;
inline constexpr std::uint32_t kKeyDerivationFailed = 71;

// Named objects.
inline constexpr std::uint32_t kSharedBlockFailed = 79;
inline constexpr std::uint32_t kSharedBlockRange = 80;

// Sections and keys.
inline constexpr std::uint32_t kNoSectionsWalk = 81;
inline constexpr std::uint32_t kNoSections = 84;
inline constexpr std::uint32_t kSectionNotFound = 82;
inline constexpr std::uint32_t kSectionExists = 83;
inline constexpr std::uint32_t kNoMoreSections = 85;
inline constexpr std::uint32_t kKeyExists = 86;
inline constexpr std::uint32_t kSectionEmpty = 87;

// Loading a file.
inline constexpr std::uint32_t kFileTooShort =
    88; // shorter than its header, or than its body claims
inline constexpr std::uint32_t kBadSignature = 89;
inline constexpr std::uint32_t kNoCipherForFile = 90;
inline constexpr std::uint32_t kDecryptFailed = 91;

// The settings key file (see settings_key_file.h).
// The key file can be read or written by other users and is not used.
inline constexpr std::uint32_t kKeyFileExposed = 100;

} // namespace quillet::settings_error
