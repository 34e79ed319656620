#pragma once

// HKEY_LOCAL_MACHINE: a persistent tree of keys with typed values, shared by
// every process of the user (a SQLite database in the state folder).
//
// Key paths are relative to HKEY_LOCAL_MACHINE, their components separated by
// backslashes ("Drivers\BuiltIn\QLT"); the empty path is HKEY_LOCAL_MACHINE
// itself. Key names compare without regard to letter case and keep the case
// they were created with; value names compare exactly. Subkeys and values
// enumerate in the order they were created; setting an existing value keeps
// its place.
//
// Failures are results with the system's codes: 2 (not found), 87 (invalid
// parameter), 259 (no more items), 1018 (the key was deleted meanwhile),
// 1015 (the database cannot be used).

#include "base/result.h"
#include "platform/registry/registry_value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::registry {

inline constexpr std::uint32_t kErrorKeyDeleted = 1018;
inline constexpr std::uint32_t kErrorRegistryCorrupt = 1015;

// An open key. Copies refer to the same key; a key deleted meanwhile makes
// every operation fail with 1018.
class RegistryKey {
public:
    // The full path of the key as stored ("" for HKEY_LOCAL_MACHINE).
    [[nodiscard]] const std::u16string& Path() const { return path_; }

    // Subkeys.
    [[nodiscard]] Result<RegistryKey> OpenSubkey(std::u16string_view relativePath) const;
    [[nodiscard]] Result<RegistryKey> CreateSubkey(std::u16string_view relativePath) const;
    // The name of subkey `index` in creation order; 259 past the last one.
    [[nodiscard]] Result<std::u16string> EnumSubkey(std::uint32_t index) const;
    [[nodiscard]] Result<std::vector<std::u16string>> SubkeyNames() const;
    // Deletes a subkey with everything below it.
    Result<void> DeleteSubkey(std::u16string_view relativePath) const;

    // Values.
    Result<void> SetValue(std::u16string_view name, ValueType type,
                          std::span<const std::uint8_t> data) const;
    [[nodiscard]] Result<RegistryValue> QueryValue(std::u16string_view name) const;
    // Value `index` in creation order; 259 past the last one.
    [[nodiscard]] Result<RegistryValue> EnumValue(std::uint32_t index) const;
    [[nodiscard]] Result<std::vector<RegistryValue>> Values() const;
    Result<void> DeleteValue(std::u16string_view name) const;

    // Conveniences over QueryValue: nothing when the value is missing or of
    // another type.
    [[nodiscard]] std::optional<std::u16string> QuerySz(std::u16string_view name) const;
    [[nodiscard]] std::optional<std::uint32_t> QueryDword(std::u16string_view name) const;
    [[nodiscard]] std::optional<std::vector<std::u16string>>
    QueryMultiSz(std::u16string_view name) const;

    // Internal: made by the functions below.
    RegistryKey(std::int64_t id, std::u16string path) : id_(id), path_(std::move(path)) {}

private:
    std::int64_t id_;
    std::u16string path_;
};

// HKEY_LOCAL_MACHINE itself.
[[nodiscard]] Result<RegistryKey> LocalMachine();
// Opens an existing key (2 when some component is missing).
[[nodiscard]] Result<RegistryKey> OpenKey(std::u16string_view path);
// Opens a key, creating missing components.
[[nodiscard]] Result<RegistryKey> CreateKey(std::u16string_view path);
// Deletes a key with everything below it (2 when it does not exist).
Result<void> DeleteKey(std::u16string_view path);

// While set, the database is one that nothing reads once this process ends
// (a capture stream's private state folder): it is written without waiting
// for the disk and without a journal file. Takes effect when the database is
// next opened: before the first use, or once the state folder changed.
void SetScratchRegistry(bool scratch);

// Joins two paths with a backslash.
[[nodiscard]] std::u16string JoinPath(std::u16string_view parent, std::u16string_view child);

} // namespace quillet::registry
