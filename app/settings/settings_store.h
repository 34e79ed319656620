#pragma once

// SettingsStore: the settings in memory as named sections of named, typed values,
// read and written as one file (layout in settings_file_format.h).
//
// Sections and keys are kept in ascending byte order of their names. Every
// operation holds the store's named mutex "_@<name>@_" from start to end (owned
// per thread, so one operation may call another), so threads and processes using
// a store of the same name are serialised. Every operation records its result as
// the last error: the store's own code (settings_errors.h) and the system's error
// of that moment (errno for file operations; 0 after success).
//
// Automatic saving: while it is on, AddSection and AddKey save the whole store
// after the operation, whether it succeeded or not, and return the operation's own
// result; SetValue saves only after a successful change and fails if the save
// fails (the change stays in memory).

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class SettingsCipher;
class StoreSync;

// Type codes of a value. The store keeps the code with the value and never
// interprets it.
inline constexpr std::uint32_t kSettingsString = 1;  // bytes exactly as passed in
inline constexpr std::uint32_t kSettingsInteger = 2; // 4 bytes, little-endian 32-bit

// The longest section or key name, in 8-bit characters.
inline constexpr std::size_t kSettingsMaxName = 31;

struct SettingsLastError {
    std::uint32_t code = 0;   // the store's own code
    std::uint32_t system = 0; // the system's error at that moment
};

struct SettingsValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

class SettingsStore {
public:
    // Creates the named mutex "_@<name>@_" and the shared block "SHD_<name>"
    // when `shared` is set (the application passes true); without it the store
    // is serialised within the process only. Failure to create the shared block
    // is recorded as last error 79 and leaves the store usable in this process.
    explicit SettingsStore(std::string name, bool shared = true);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Sections, keys and the file -------------------------------------------

    // 1 for a bad name, 83 if it exists; the new section becomes current.
    Result<void> AddSection(std::string_view name);
    // Adds to the current section: 84 without sections, 1 for a bad name or for
    // data missing with a non-zero length, 86 if the key exists.
    Result<void> AddKey(std::string_view key, std::uint32_t type, std::uint32_t length,
                        const void* data);
    // Copies min(capacity, value length) bytes to `buffer`: no terminator added,
    // the rest of the buffer untouched, nothing copied for an empty value.
    // `section` none means the current section. 84 without sections, 1 for a zero
    // capacity, a missing buffer or a bad name, 82 for a missing section, 87 for
    // a section without keys, 16 for a missing key. `copied`, when given,
    // receives the number of bytes copied.
    Result<void> GetValue(std::string_view key, std::uint32_t capacity, void* buffer,
                          std::optional<std::string_view> section = std::nullopt,
                          std::uint32_t* copied = nullptr);
    // Replaces the type and value of an existing key (never creates one); errors
    // as AddKey and GetValue.
    Result<void> SetValue(std::string_view key, std::uint32_t type, std::uint32_t length,
                          const void* data, std::optional<std::string_view> section = std::nullopt);
    // Writes the whole store: 84 without sections, 1 without a path, file errors.
    // The new file is written beside the old one, flushed and renamed over it, so
    // a failed save leaves the previous file as it was.
    Result<void> Save(const std::filesystem::path& path);
    // Reads a file and merges it: sections the store lacks are taken with their
    // keys, sections it has are skipped. 88 for a file shorter than its header or
    // than its body claims, 89 for a wrong signature, 90 for an encrypted file
    // without a cipher, 91 when the body cannot be deciphered, 1 for a bad name
    // in the file, file errors. Sections parsed before a failure stay.
    Result<void> Load(const std::filesystem::path& path, bool clearFirst);
    // Removes every section.
    Result<void> Clear();
    // Attaches a cipher (nullptr detaches it). The cipher must outlive the store
    // or be detached first.
    Result<void> AttachCipher(SettingsCipher* cipher);
    Result<void> EnableAutoSave(const std::filesystem::path& path);
    Result<void> DisableAutoSave();
    [[nodiscard]] SettingsLastError LastError() const;

    // The file's bytes as Save would write them, and Load over bytes in memory
    // (same rules and errors, without the file errors).
    Result<std::vector<std::uint8_t>> SaveToBytes();
    Result<void> LoadFromBytes(std::span<const std::uint8_t> file, bool clearFirst);

    // Inspection ------------------------------------------------------------

    [[nodiscard]] const std::string& Name() const { return name_; }
    // The plain size of the file body: 36 bytes a section, 40 plus the value's
    // length a key.
    [[nodiscard]] std::uint64_t BodySize() const;
    [[nodiscard]] std::vector<std::string> SectionNames() const;
    // Key names of a section in store order (empty for a missing section).
    [[nodiscard]] std::vector<std::string> KeyNames(std::string_view section) const;
    [[nodiscard]] std::optional<std::string> CurrentSection() const;
    [[nodiscard]] bool AutoSaveEnabled() const;
    [[nodiscard]] bool HasCipher() const;
    // The shared save counter this store saw last (taken at Save and Load).
    [[nodiscard]] std::uint32_t CounterLastSeen() const;

    // Typed accessors over GetValue/SetValue, for the application's readers -----

    // The type and the whole value of a key (errors as GetValue).
    Result<SettingsValue> ReadValue(std::string_view section, std::string_view key);
    // A 32-bit integer: up to 4 bytes of the value, little-endian, into a zeroed
    // 32-bit word (as GetValue with capacity 4 into a zeroed integer).
    Result<std::int32_t> GetInt32(std::string_view section, std::string_view key);
    // A UTF-16 text (2 bytes a character, little-endian), cut at its first
    // terminator; an odd last byte is ignored. `capacity` bounds the bytes read,
    // as a caller's buffer of that size would (0: the whole value).
    Result<std::u16string> GetText16(std::string_view section, std::string_view key,
                                     std::uint32_t capacity = 0);
    // An 8-bit text cut at its first terminator.
    Result<std::string> GetText8(std::string_view section, std::string_view key);
    // SetValue with type 2 and 4 bytes.
    Result<void> SetInt32(std::string_view section, std::string_view key, std::int32_t value);
    // SetValue with type 1: the text as UTF-16 little-endian, 2 bytes a character,
    // with a terminator when `withTerminator`.
    Result<void> SetText16(std::string_view section, std::string_view key, std::u16string_view text,
                           bool withTerminator = false);

private:
    struct Section {
        std::map<std::string, SettingsValue> keys;
    };

    Result<void> Fail(std::uint32_t code, std::uint32_t system = 0);
    Result<void> Succeed();
    Result<void> AddSectionLocked(std::string_view name);
    Result<void> AddKeyLocked(std::string_view key, std::uint32_t type, std::uint32_t length,
                              const void* data);
    Result<SettingsValue*> FindLocked(std::string_view key,
                                      std::optional<std::string_view> section);
    void ClearLocked();
    Result<void> SaveLocked(const std::filesystem::path& path);
    Result<void> SerializeLocked(std::vector<std::uint8_t>& file);
    Result<void> LoadFromBytesLocked(std::vector<std::uint8_t>& file);
    Result<void> LoadLocked(const std::filesystem::path& path, bool clearFirst);
    Result<void> ParseBodyLocked(const std::uint8_t* body, std::size_t size,
                                 std::uint32_t sections);
    void AutoSaveAfterAdd();

    std::string name_;
    std::unique_ptr<StoreSync> sync_;
    std::map<std::string, Section> sections_;
    std::optional<std::string> current_;
    std::uint64_t bodySize_ = 0;
    SettingsCipher* cipher_ = nullptr;
    std::optional<std::filesystem::path> autoSavePath_;
    SettingsLastError lastError_;
    std::uint32_t counterSeen_ = 0;
};

} // namespace quillet
