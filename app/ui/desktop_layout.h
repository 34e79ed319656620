#pragma once

// What the user arranged on the desktop, kept in a settings section of its own
// ("DESKTOP") beside the system's sections: the window's size, where the splitter
// bar was left and the widths of the list columns. Nothing here is written until the
// window closes for the first time; a store without the section reads as "nothing
// arranged".

#include <QSize>
#include <array>
#include <filesystem>
#include <optional>

namespace quillet {
class SettingsStore;
}

namespace quillet::ui {

inline constexpr std::string_view kDesktopSection = "DESKTOP";

struct DesktopLayout {
    std::optional<QSize> window;
    // The size of the screen the window was left on: the window's size is kept for a
    // screen of that size only. None from a section written before it was kept.
    std::optional<QSize> screen;
    // The packet list's share of the lists' height while the details pane is shown,
    // in thousandths, once the user has moved the splitter bar.
    std::optional<int> splitterPermille;
    // Index, summary and MAC columns, then the details list's one column.
    std::array<std::optional<int>, 4> columns;

    friend bool operator==(const DesktopLayout&, const DesktopLayout&) = default;
};

// Values outside sane bounds (a hand-edited or damaged file) read as absent.
DesktopLayout ReadDesktopLayout(SettingsStore& settings);

// The size the window opens at on a screen of `screen`: the one it was left at on a
// screen of that size (or, from an older section that kept no screen, wherever it
// fits), else `fallback`.
QSize WindowSizeFor(const DesktopLayout& layout, const QSize& screen, const QSize& fallback);

// Writes the layout as one batch (0 for a value not set) and saves the file when the
// store saves automatically (to `path`).
void WriteDesktopLayout(SettingsStore& settings, const std::filesystem::path& path,
                        const DesktopLayout& layout);

} // namespace quillet::ui
