#pragma once

// The recent capture files: the last ten opened or saved, newest first, kept in the
// settings section "RECENT" (an addition beside the system's sections) as the keys
// "File1" ... "File10", UTF-16 texts, empty where the list is shorter.

#include <QString>
#include <QStringList>
#include <string_view>

namespace quillet {
class SettingsStore;
}

namespace quillet::ui {

inline constexpr std::string_view kRecentSection = "RECENT";
inline constexpr int kRecentFilesKept = 10;

// The list as kept (empty entries skipped; no section: an empty list).
[[nodiscard]] QStringList ReadRecentFiles(SettingsStore& settings);
// Writes `files` (its first kRecentFilesKept). The store adds keys only to the section
// it has just made, so the first write makes the section with all its keys.
void WriteRecentFiles(SettingsStore& settings, const QStringList& files);
// `files` with `path` moved or put first, without duplicates, at most kRecentFilesKept.
[[nodiscard]] QStringList WithRecentFile(QStringList files, const QString& path);

} // namespace quillet::ui
