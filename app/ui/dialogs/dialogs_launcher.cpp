#include "app/ui/dialogs/dialogs_launcher.h"

#include "app/ui/dialogs/adapter_dialog_widget.h"
#include "app/ui/dialogs/buffer_size_dialog_widget.h"
#include "app/ui/dialogs/details_view_widget.h"
#include "app/ui/dialogs/filter_dialog.h"
#include "app/ui/dialogs/filter_dialog_widget.h"

#include <QString>

namespace quillet::dialogs {
namespace {

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

bool DialogsLauncher::RunFilterDialog(QWidget* parent, CaptureSession& session,
                                      const ui::DialogEnvironment& environment) {
    if (environment.settings == nullptr)
        return false;
    CFilterDialog logic(*environment.settings, environment.settingsPath);
    logic.SetSession(&session);
    FilterDialogWidget dialog(logic, parent);
    return dialog.exec() == QDialog::Accepted;
}

void DialogsLauncher::RunStatisticsDialog(QWidget* parent, const PacketCounts& counters,
                                          ui::StatisticsFeed& feed) {
    statistics_.SetCounterCopy(counters);
    DetailsViewWidget dialog(statistics_, &feed, parent);
    dialog.exec();
}

ui::AdapterChoice DialogsLauncher::RunAdapterDialog(QWidget* parent,
                                                    const ui::DialogEnvironment& environment) {
    ui::AdapterChoice choice;
    if (environment.settings == nullptr)
        return choice;
    CAdapterDialog logic(*environment.settings, environment.settingsPath, environment.library);
    AdapterDialogWidget dialog(logic, parent);
    if (dialog.exec() != QDialog::Accepted)
        return choice;
    choice.confirmed = true;
    choice.supplied = logic.GetChosenAdapter(choice.name, choice.description);
    return choice;
}

bool DialogsLauncher::RunBufferSizeDialog(QWidget* parent, const ui::DialogEnvironment& environment,
                                          ui::BufferSizeTexts& texts) {
    if (environment.settings == nullptr)
        return false;
    CBufferSizeDialog logic(*environment.settings, environment.settingsPath);
    logic.packetCountText = ToU16(texts.maxPackets);
    logic.packetSizeText = ToU16(texts.snapshotLength);
    logic.logSizeText = ToU16(texts.maxFileKb);
    BufferSizeDialogWidget dialog(logic, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    texts.maxPackets = ToQString(logic.packetCountText);
    texts.snapshotLength = ToQString(logic.packetSizeText);
    texts.maxFileKb = ToQString(logic.logSizeText);
    return true;
}

} // namespace quillet::dialogs

namespace quillet::ui {

std::unique_ptr<DialogLauncher> MakeDialogsLauncher() {
    return std::make_unique<dialogs::DialogsLauncher>();
}

} // namespace quillet::ui
