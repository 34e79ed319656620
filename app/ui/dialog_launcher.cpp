#include "app/ui/dialog_launcher.h"

namespace quillet::ui {
namespace {

std::unique_ptr<DialogLauncher>& Registered() {
    static std::unique_ptr<DialogLauncher> launcher = std::make_unique<DialogLauncher>();
    return launcher;
}

} // namespace

bool DialogLauncher::RunFilterDialog(QWidget*, CaptureSession&, const DialogEnvironment&) {
    return false;
}

void DialogLauncher::RunStatisticsDialog(QWidget*, const PacketCounts&, StatisticsFeed&) {}

AdapterChoice DialogLauncher::RunAdapterDialog(QWidget*, const DialogEnvironment&) {
    return {};
}

bool DialogLauncher::RunBufferSizeDialog(QWidget*, const DialogEnvironment&, BufferSizeTexts&) {
    return false;
}

DialogLauncher& Dialogs() {
    return *Registered();
}

void SetDialogLauncher(std::unique_ptr<DialogLauncher> launcher) {
    Registered() = launcher ? std::move(launcher) : std::make_unique<DialogLauncher>();
}

} // namespace quillet::ui
