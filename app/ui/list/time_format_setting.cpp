#include "app/ui/list/time_format_setting.h"

#include "app/settings/settings_store.h"

#include <algorithm>
#include <string>

namespace quillet::ui {

TimeFormat ReadTimeFormat(SettingsStore& settings) {
    const auto value = settings.GetInt32(kListSection, kTimeFormatKey);
    if (!value.Ok())
        return TimeFormat::TimeOfDay;
    return TimeFormatOf(*value).value_or(TimeFormat::TimeOfDay);
}

void WriteTimeFormat(SettingsStore& settings, TimeFormat format) {
    const auto sections = settings.SectionNames();
    if (std::find(sections.begin(), sections.end(), std::string(kListSection)) == sections.end()) {
        if (!settings.AddSection(kListSection).Ok())
            return;
        const std::uint8_t zero[4] = {};
        (void)settings.AddKey(kTimeFormatKey, kSettingsInteger, sizeof zero, zero);
    }
    (void)settings.SetInt32(kListSection, kTimeFormatKey, static_cast<std::int32_t>(format));
}

} // namespace quillet::ui
