#include "app/ui/dialogs/buffer_size_dialog.h"

#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"

#include <utility>

namespace quillet::dialogs {

CBufferSizeDialog::CBufferSizeDialog(SettingsStore& settings, std::filesystem::path settingsPath)
    : settings_(settings), settingsPath_(std::move(settingsPath)) {}

void CBufferSizeDialog::Initialise(BufferSizeDialogControls& controls) {
    controls_ = &controls;
    for (int i = 0; i < kPacketCountEntries; ++i)
        controls.AppendCountEntry(PacketCountEntry(i));
    controls.SelectCountEntry(0);
    controls.SelectCountEntry(PacketCountEntryFor(packetCountText));
    controls.SetPacketSizeText(packetSizeText);
    controls.SetLogSizeText(logSizeText);
}

void CBufferSizeDialog::OnOk() {
    packetCountText = controls_->CountText();
    packetSizeText = controls_->PacketSizeText();
    logSizeText = controls_->LogSizeText();
    const BufferSizeCheck check = CheckBufferSizes(packetCountText, packetSizeText, logSizeText);
    if (!check.values) {
        if (check.message)
            controls_->ShowMessage(*check.message);
        return;
    }
    (void)settings_.DisableAutoSave();
    (void)settings_.SetInt32(settings::kOptions, settings::kMaxPacketsInMem,
                             check.values->maxPackets);
    (void)settings_.SetInt32(settings::kOptions, settings::kMaxPacketSize,
                             check.values->packetSize);
    (void)settings_.SetInt32(settings::kOptions, settings::kMaxLogFileSize,
                             check.values->logSizeKb);
    (void)settings_.Save(settingsPath_);
    (void)settings_.EnableAutoSave(settingsPath_);
    controls_->EndDialog(true);
}

void CBufferSizeDialog::OnCancel() {
    if (controls_ != nullptr)
        controls_->EndDialog(false);
}

} // namespace quillet::dialogs
