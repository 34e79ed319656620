#include "app/ui/desktop_layout.h"

#include "app/settings/settings_store.h"

#include <algorithm>
#include <string_view>

namespace quillet::ui {
namespace {

constexpr std::string_view kWindowWidth = "WindowWidth";
constexpr std::string_view kWindowHeight = "WindowHeight";
constexpr std::string_view kSplitter = "SplitterPermille";
constexpr std::string_view kScreenWidth = "ScreenWidth";
constexpr std::string_view kScreenHeight = "ScreenHeight";
constexpr std::array<std::string_view, 4> kColumns = {"IndexWidth", "SummaryWidth", "MacWidth",
                                                      "DetailsWidth"};
// No window or column is larger than this on any screen.
constexpr int kLargest = 16384;

std::optional<int> Read(SettingsStore& settings, std::string_view key, int low, int high) {
    const auto value = settings.GetInt32(kDesktopSection, key);
    if (!value.Ok() || *value < low || *value > high)
        return std::nullopt;
    return *value;
}

} // namespace

DesktopLayout ReadDesktopLayout(SettingsStore& settings) {
    DesktopLayout layout;
    const auto width = Read(settings, kWindowWidth, 100, kLargest);
    const auto height = Read(settings, kWindowHeight, 100, kLargest);
    if (width && height)
        layout.window = QSize(*width, *height);
    const auto screenWidth = Read(settings, kScreenWidth, 100, kLargest);
    const auto screenHeight = Read(settings, kScreenHeight, 100, kLargest);
    if (screenWidth && screenHeight)
        layout.screen = QSize(*screenWidth, *screenHeight);
    layout.splitterPermille = Read(settings, kSplitter, 50, 950);
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        layout.columns[i] = Read(settings, kColumns[i], 8, kLargest);
    return layout;
}

void WriteDesktopLayout(SettingsStore& settings, const std::filesystem::path& path,
                        const DesktopLayout& layout) {
    // Every key is written, 0 standing for a value not arranged: the store adds keys
    // only to a section it has just made, so the section holds all of them from the
    // start.
    std::vector<std::pair<std::string_view, int>> values = {
        {kWindowWidth, layout.window ? layout.window->width() : 0},
        {kWindowHeight, layout.window ? layout.window->height() : 0},
        {kSplitter, layout.splitterPermille.value_or(0)},
    };
    // A section of an older version lacks the screen's keys, and the store adds keys
    // only to a section it has just made: there the screen stays unknown.
    values.emplace_back(kScreenWidth, layout.screen ? layout.screen->width() : 0);
    values.emplace_back(kScreenHeight, layout.screen ? layout.screen->height() : 0);
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        values.emplace_back(kColumns[i], layout.columns[i].value_or(0));

    const bool autoSave = settings.AutoSaveEnabled();
    (void)settings.DisableAutoSave();
    const auto sections = settings.SectionNames();
    const bool fresh =
        std::find(sections.begin(), sections.end(), std::string(kDesktopSection)) == sections.end();
    if (fresh && settings.AddSection(kDesktopSection).Ok()) {
        for (const auto& [key, value] : values) {
            const std::int32_t word = value;
            (void)settings.AddKey(key, kSettingsInteger, 4, &word);
        }
    } else {
        for (const auto& [key, value] : values)
            (void)settings.SetInt32(kDesktopSection, key, value);
    }
    if (autoSave && !path.empty()) {
        (void)settings.EnableAutoSave(path);
        (void)settings.Save(path);
    }
}

QSize WindowSizeFor(const DesktopLayout& layout, const QSize& screen, const QSize& fallback) {
    if (!layout.window)
        return fallback;
    if (layout.screen)
        return *layout.screen == screen ? *layout.window : fallback;
    const bool fits =
        layout.window->width() <= screen.width() && layout.window->height() <= screen.height();
    return fits ? *layout.window : fallback;
}

} // namespace quillet::ui
