#include "app/capture/capture_options.h"

#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"

#include <algorithm>
#include <string>

namespace quillet {
namespace {

// The 512-byte buffer the filter text is read into.
constexpr std::uint32_t kFilterTextBytes = 512;
// The 256-byte buffers of the adapter name and description.
constexpr std::uint32_t kAdapterTextBytes = 256;

void ReadFlag(SettingsStore& s, std::string_view key, bool& out) {
    if (auto v = s.GetInt32(settings::kOptions, key))
        out = *v != 0;
}

void ReadCount(SettingsStore& s, std::string_view key, std::uint32_t& out) {
    if (auto v = s.GetInt32(settings::kOptions, key))
        out = static_cast<std::uint32_t>(*v);
}

} // namespace

DecodeLevel ReadDecodeLevel(SettingsStore& settings) {
    const auto v = settings.GetInt32(settings::kDecode, settings::kModernProtocols);
    if (!v.Ok())
        return kDefaultDecodeLevel;
    return *v != 0 ? DecodeLevel::Full : DecodeLevel::Classic;
}

void WriteDecodeLevel(SettingsStore& settings, DecodeLevel level) {
    const std::int32_t word = level == DecodeLevel::Full ? 1 : 0;
    // The store adds keys only to the section it has just made: the first
    // write makes the section with its key.
    const auto sections = settings.SectionNames();
    if (std::find(sections.begin(), sections.end(), std::string(settings::kDecode)) ==
        sections.end()) {
        if (settings.AddSection(settings::kDecode).Ok())
            (void)settings.AddKey(settings::kModernProtocols, kSettingsInteger, 4, &word);
        return;
    }
    (void)settings.SetInt32(settings::kDecode, settings::kModernProtocols, word);
}

CaptureOptions ReadCaptureOptions(SettingsStore& settings) {
    CaptureOptions o;
    ReadCount(settings, settings::kMaxPacketsInMem, o.maxPacketsInMem);
    ReadCount(settings, settings::kMaxPacketSize, o.maxPacketSize);
    ReadCount(settings, settings::kMaxLogFileSize, o.maxLogFileSizeKb);
    ReadFlag(settings, settings::kPromiscuousMode, o.promiscuous);
    ReadFlag(settings, settings::kFilterEnabled, o.filterEnabled);
    ReadFlag(settings, settings::kClearViewOnStart, o.clearViewOnStart);
    ReadFlag(settings, settings::kSoundsEnabled, o.soundsEnabled);
    ReadFlag(settings, settings::kDefaultAdapter, o.defaultAdapter);
    o.decodeLevel = ReadDecodeLevel(settings);
    if (o.defaultAdapter) {
        if (auto v =
                settings.GetText16(settings::kOptions, settings::kAdapterName, kAdapterTextBytes))
            o.adapterName = std::move(*v);
        if (auto v = settings.GetText16(settings::kOptions, settings::kAdapterDescription,
                                        kAdapterTextBytes))
            o.adapterDescription = std::move(*v);
    }
    return o;
}

std::u16string SettingsFilterStorage::ReadFilterExpression() {
    auto v = settings_.GetText16(settings::kFilter, settings::kFilterExpression, kFilterTextBytes);
    return v ? std::move(*v) : std::u16string();
}

bool SettingsFilterStorage::WriteFilterExpression(std::u16string_view text) {
    return settings_.SetText16(settings::kFilter, settings::kFilterExpression, text, false).Ok();
}

} // namespace quillet
