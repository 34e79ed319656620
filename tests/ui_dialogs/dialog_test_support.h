#pragma once

// Shared pieces of the dialog tests: a settings store with the application's defaults
// in a private folder, and a capture library that lists scripted adapters and accepts
// or refuses filter texts.

#include "app/capture/capture_library.h"
#include "app/settings/settings_store.h"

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

    SettingsStore& store() { return *store_; }
    const std::filesystem::path& path() const { return path_; }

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

class ScriptedLibrary final : public quillutl::CaptureLibrary {
public:
    bool namesOk = true;
    std::u16string names; // written into the buffer as it is, NULs included
    bool bpfOk = true;
    std::vector<std::string> testedFilters;
    int namesCalls = 0;

    bool PacketLoadDriver() override { return true; }
    bool PacketAttachDriver(std::uint32_t) override { return true; }
    void PacketUnloadDriver() override {}
    std::uint32_t PacketGetLastError() override { return 0; }
    bool PacketGetAdapterNames(char16_t* buffer, std::uint32_t* size) override;
    bool PacketCheckLoadState(std::u16string_view) override { return true; }
    quillutl::AdapterHandle PacketOpenAdapter(std::u16string_view) override;
    void PacketCloseAdapter(quillutl::AdapterHandle) override {}
    void PacketSetMaxLookahead(quillutl::AdapterHandle) override {}
    bool PacketSetHwFilter(quillutl::AdapterHandle, std::uint32_t) override { return true; }
    void PacketSetReadTimeout(quillutl::AdapterHandle, std::uint32_t) override {}
    void PacketSetBuff(quillutl::AdapterHandle, std::uint32_t) override {}
    void PacketSetNumWrites(quillutl::AdapterHandle, std::uint32_t) override {}
    bool PacketSetBpfText(quillutl::AdapterHandle, std::u16string_view, const char* filterText,
                          std::uint32_t, std::uint32_t, std::span<char>,
                          std::uint32_t* errorWord) override;
    bool PacketReceivePacket(quillutl::AdapterHandle, quillutl::PacketReceiveRequest*,
                             bool) override {
        return false;
    }
    bool PacketEnablePowerUp(quillutl::AdapterHandle, const WindowHandle*) override { return true; }

private:
    int adapter_ = 0;
};

// UTF-8 <-> UTF-16 for readable expectations (the texts here are ASCII).
std::u16string U(std::string_view text);
std::string N(std::u16string_view text);

} // namespace quillet::dialogs::testing
