#include "app/ui/recent_files.h"

#include "app/settings/settings_store.h"

#include <algorithm>
#include <string>

namespace quillet::ui {
namespace {

std::string KeyName(int index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

QStringList ReadRecentFiles(SettingsStore& settings) {
    QStringList files;
    for (int i = 0; i < kRecentFilesKept; ++i) {
        const auto text = settings.GetText16(kRecentSection, KeyName(i));
        if (text.Ok() && !text->empty()) {
            const QString path = QString::fromStdU16String(*text);
            if (!files.contains(path)) {
                files.push_back(path);
            }
        }
    }
    return files;
}

void WriteRecentFiles(SettingsStore& settings, const QStringList& files) {
    const auto sections = settings.SectionNames();
    const bool made =
        std::find(sections.begin(), sections.end(), std::string(kRecentSection)) != sections.end();
    if (!made) {
        if (!settings.AddSection(kRecentSection).Ok()) {
            return;
        }
        for (int i = 0; i < kRecentFilesKept; ++i) {
            (void)settings.AddKey(KeyName(i), kSettingsString, 0, nullptr);
        }
    }
    for (int i = 0; i < kRecentFilesKept; ++i) {
        const std::u16string text = i < files.size() ? files[i].toStdU16String() : std::u16string();
        (void)settings.SetText16(kRecentSection, KeyName(i), text);
    }
}

QStringList WithRecentFile(QStringList files, const QString& path) {
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFilesKept) {
        files.removeLast();
    }
    return files;
}

} // namespace quillet::ui
