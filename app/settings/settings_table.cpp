#include "app/settings/settings_table.h"

#include "app/settings/settings_errors.h"
#include "app/settings/settings_store.h"
#include "base/bytes.h"
#include "platform/kernel/text.h"
#include "platform/kernel/user_folders.h"

#include <climits>
#include <system_error>
#include <unistd.h>

namespace quillet {

namespace {

std::vector<std::uint8_t> Integer(std::int32_t value) {
    std::vector<std::uint8_t> bytes(4);
    StoreLe32(bytes.data(), static_cast<std::uint32_t>(value));
    return bytes;
}

std::vector<std::uint8_t> Utf16(std::u16string_view text, bool withTerminator) {
    std::vector<std::uint8_t> bytes((text.size() + (withTerminator ? 1 : 0)) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        StoreLe16(bytes.data() + 2 * i, static_cast<std::uint16_t>(text[i]));
    return bytes;
}

} // namespace

std::vector<SettingsDefault> DefaultSettings(std::u16string_view installDir) {
    using namespace settings;
    const std::uint8_t version[] = {'2', '.', '2', '1', 0};
    return {
        {kBasic, kVersion, kSettingsString, {std::begin(version), std::end(version)}},
        {kBasic, kInstallDir, kSettingsString, Utf16(installDir, false)},
        {kOptions, kClearViewOnStart, kSettingsInteger, Integer(1)},
        {kOptions, kPromiscuousMode, kSettingsInteger, Integer(0)},
        {kOptions, kSoundsEnabled, kSettingsInteger, Integer(1)},
        {kOptions, kFilterEnabled, kSettingsInteger, Integer(0)},
        {kOptions, kDefaultAdapter, kSettingsInteger, Integer(0)},
        {kOptions, kAdapterName, kSettingsString, Utf16(u" ", true)},
        {kOptions, kAdapterDescription, kSettingsString, Utf16(u" ", true)},
        {kOptions, kMaxPacketsInMem, kSettingsInteger, Integer(1000)},
        {kOptions, kMaxPacketSize, kSettingsInteger, Integer(1536)},
        {kOptions, kMaxLogFileSize, kSettingsInteger, Integer(500)},
        {kFilter, kLastFilterType, kSettingsInteger, Integer(-1)},
        {kFilter, kLastFilterCnd1, kSettingsInteger, Integer(-1)},
        {kFilter, kLastFilterIs1, kSettingsInteger, Integer(-1)},
        {kFilter, kLastFilter1, kSettingsString, {}},
        {kFilter, kLastFilterSecond, kSettingsInteger, Integer(-1)},
        {kFilter, kLastFilterCnd2, kSettingsInteger, Integer(-1)},
        {kFilter, kLastFilterIs2, kSettingsInteger, Integer(-1)},
        {kFilter, kLastFilter2, kSettingsString, {}},
        {kFilter, kFilterExpression, kSettingsString, {}},
    };
}

std::u16string ProgramFolderText() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return {};
    std::string_view path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return FromUtf8(path.substr(0, slash + 1));
}

Result<std::filesystem::path> SettingsFilePath() {
    const auto folder = ConfigFolder();
    if (!folder || folder->empty())
        return Error{settings_error::kNoSettingsFolder};
    return *folder / kSettingsFileName;
}

Result<void> WriteDefaultSettings(SettingsStore& store, const std::filesystem::path& path,
                                  std::u16string_view installDir) {
    // One save at the end, not one per key.
    (void)store.DisableAutoSave();
    (void)store.Clear();
    std::string_view section;
    for (const SettingsDefault& entry : DefaultSettings(installDir)) {
        if (entry.section != section) {
            section = entry.section;
            if (auto added = store.AddSection(section); !added)
                return added;
        }
        if (auto added =
                store.AddKey(entry.key, entry.type, static_cast<std::uint32_t>(entry.value.size()),
                             entry.value.data());
            !added)
            return added;
    }
    const Result<void> saved = store.Save(path);
    const SettingsLastError saveError = store.LastError();
    (void)store.EnableAutoSave(path);
    if (!saved)
        return Error{saveError.code};
    return Ok();
}

Result<SettingsStartup> LoadOrWriteDefaults(SettingsStore& store, const std::filesystem::path& path,
                                            std::u16string_view installDir) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && store.Load(path, true)) {
        (void)store.EnableAutoSave(path);
        return SettingsStartup::Loaded;
    }
    if (auto written = WriteDefaultSettings(store, path, installDir); !written)
        return Error{written.ErrorCode()};
    return SettingsStartup::DefaultsWritten;
}

Result<SettingsStartup> LoadOrWriteDefaults(SettingsStore& store,
                                            const std::filesystem::path& path) {
    return LoadOrWriteDefaults(store, path, ProgramFolderText());
}

} // namespace quillet
