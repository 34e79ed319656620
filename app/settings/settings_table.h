#pragma once

// The application's settings: the names of its store, sections and keys, the
// table of every key with its type and default, and the start-up rule "load the
// settings file, or replace it with the defaults".

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class SettingsStore;

// The application's one store.
inline constexpr std::string_view kSettingsStoreName = "_@QUILLETCFGFILE@_";
// The settings file in the configuration folder.
inline constexpr std::string_view kSettingsFileName = "quillppccfg.dat";

namespace settings {

// Sections.
inline constexpr std::string_view kBasic = "BASIC";
inline constexpr std::string_view kOptions = "OPTIONS";
inline constexpr std::string_view kFilter = "FILTER";
// An addition beside the system's sections, never in its defaults: the
// decoding level ("ModernProtocols", a flag; missing means on, the full level).
inline constexpr std::string_view kDecode = "DECODE";
inline constexpr std::string_view kModernProtocols = "ModernProtocols";

// "BASIC" keys (written only).
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kInstallDir = "InstallDir";

// "OPTIONS" keys.
inline constexpr std::string_view kClearViewOnStart = "ClearViewOnStart";
inline constexpr std::string_view kPromiscuousMode = "PromiscuousMode";
inline constexpr std::string_view kSoundsEnabled = "SoundsEnabled";
inline constexpr std::string_view kFilterEnabled = "FilterEnabled";
inline constexpr std::string_view kDefaultAdapter = "DefaultAdapter";
inline constexpr std::string_view kAdapterName = "AdapterName";
inline constexpr std::string_view kAdapterDescription = "AdapterDescription";
inline constexpr std::string_view kMaxPacketsInMem = "MaxPacketsInMem";
inline constexpr std::string_view kMaxPacketSize = "MaxPacketSize";
inline constexpr std::string_view kMaxLogFileSize = "MaxLogFileSize";

// "FILTER" keys.
inline constexpr std::string_view kLastFilterType = "LastFilterType";
inline constexpr std::string_view kLastFilterCnd1 = "LastFilterCnd1";
inline constexpr std::string_view kLastFilterIs1 = "LastFilterIs1";
inline constexpr std::string_view kLastFilter1 = "LastFilter1";
inline constexpr std::string_view kLastFilterSecond = "LastFilterSecond";
inline constexpr std::string_view kLastFilterCnd2 = "LastFilterCnd2";
inline constexpr std::string_view kLastFilterIs2 = "LastFilterIs2";
inline constexpr std::string_view kLastFilter2 = "LastFilter2";
inline constexpr std::string_view kFilterExpression = "FilterExpression";

} // namespace settings

// One key of the application's table with its default value.
struct SettingsDefault {
    std::string_view section;
    std::string_view key;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> value;
};

// Every key of the application in the order it is written when the file is
// created ("BASIC", "OPTIONS", "FILTER"). `installDir` is the "InstallDir"
// default: the program's folder with a trailing separator, stored as UTF-16
// without terminator.
[[nodiscard]] std::vector<SettingsDefault> DefaultSettings(std::u16string_view installDir);

// The folder of the running program, cut after its last "/" (the "InstallDir"
// default). Empty when it cannot be had.
[[nodiscard]] std::u16string ProgramFolderText();

// The settings file's path: ConfigFolder() / "quillppccfg.dat"; error 17 when
// no configuration folder can be had.
[[nodiscard]] Result<std::filesystem::path> SettingsFilePath();

// Empties the store, enters every default of DefaultSettings(installDir),
// saves to `path` and switches automatic saving on with `path`. Automatic
// saving is on afterwards even when the save fails (the result says so).
Result<void> WriteDefaultSettings(SettingsStore& store, const std::filesystem::path& path,
                                  std::u16string_view installDir);

enum class SettingsStartup {
    Loaded,         // the file existed and loaded
    DefaultsWritten // the file was missing or did not load: defaults written
};

// The start-up rule: if a file exists at `path` and loads, switch automatic
// saving on with `path`; otherwise replace it with the defaults
// (WriteDefaultSettings). The store's cipher, if any, is attached beforehand.
// Fails only when the defaults cannot be saved (automatic saving is on
// regardless, and the defaults are in memory).
Result<SettingsStartup> LoadOrWriteDefaults(SettingsStore& store, const std::filesystem::path& path,
                                            std::u16string_view installDir);
// The same with ProgramFolderText() as the "InstallDir" default.
Result<SettingsStartup> LoadOrWriteDefaults(SettingsStore& store,
                                            const std::filesystem::path& path);

} // namespace quillet
