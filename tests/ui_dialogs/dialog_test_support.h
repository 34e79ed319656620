#pragma once

// Shared pieces of the dialog tests: a settings store with the application's defaults
// in a private folder, and the scripted capture library.

#include "app/settings/settings_store.h"
#include "tests/support/fake_capture_library.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillet::dialogs::testing {

// A fresh folder for XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR, and a store
// holding the default settings, saved to `path` with automatic saving on.
class SettingsFixture {
public:
    SettingsFixture();
    ~SettingsFixture();

    SettingsStore& Store() { return *store_; }
    const std::filesystem::path& Path() const { return path_; }

    // The settings file as it is on disk now.
    std::vector<std::uint8_t> FileBytes() const;
    // A value as a second store reads it back from the file.
    std::int32_t FileInt(std::string_view section, std::string_view key) const;
    std::u16string FileText(std::string_view section, std::string_view key) const;
    // The raw bytes of a value in the file.
    std::vector<std::uint8_t> FileValueBytes(std::string_view section, std::string_view key) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::unique_ptr<SettingsStore> store_;
};

// The capture library the dialogs list adapters and test filters through.
using quillet::testing::FakeCaptureLibrary;

// UTF-8 <-> UTF-16 for readable expectations (the texts here are ASCII).
std::u16string U(std::string_view text);
std::string N(std::u16string_view text);

} // namespace quillet::dialogs::testing
