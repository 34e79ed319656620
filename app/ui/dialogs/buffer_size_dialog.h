#pragma once

// CBufferSizeDialog: the "Set buffer size ..." dialog's behaviour, apart from its
// widgets: the hundred packet counts, the checks of OK in their order with their
// messages, and the batched save of the three limits in "OPTIONS".

#include "app/ui/dialogs/buffer_size_checks.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillet {
class SettingsStore;
} // namespace quillet

namespace quillet::dialogs {

// Control ids of template 134.
inline constexpr int kBufferIcon = 1049;
inline constexpr int kBufferTitle = 1050;
inline constexpr int kBufferCountLabel = 1046;
inline constexpr int kBufferCount = 1026;
inline constexpr int kBufferSizeLabel = 1047;
inline constexpr int kBufferPacketSize = 1012;
inline constexpr int kBufferLogLabel = 1048;
inline constexpr int kBufferLogSize = 1011;
inline constexpr int kBufferOk = 1002;
inline constexpr int kBufferCancel = 1003;

class BufferSizeDialogControls {
public:
    virtual ~BufferSizeDialogControls() = default;
    virtual void AppendCountEntry(std::u16string_view text) = 0;
    virtual void SelectCountEntry(int index) = 0;
    // The text of the selected packet count.
    [[nodiscard]] virtual std::u16string CountText() = 0;
    [[nodiscard]] virtual std::u16string PacketSizeText() = 0;
    virtual void SetPacketSizeText(std::u16string_view text) = 0;
    [[nodiscard]] virtual std::u16string LogSizeText() = 0;
    virtual void SetLogSizeText(std::u16string_view text) = 0;
    virtual void ShowMessage(std::u16string_view text) = 0;
    virtual void EndDialog(bool ok) = 0;
};

class CBufferSizeDialog {
public:
    CBufferSizeDialog(SettingsStore& settings, std::filesystem::path settingsPath);

    CBufferSizeDialog(const CBufferSizeDialog&) = delete;
    CBufferSizeDialog& operator=(const CBufferSizeDialog&) = delete;

    // The three texts; the opener sets them before the dialog runs and reads them after OK.
    std::u16string packetCountText;
    std::u16string packetSizeText;
    std::u16string logSizeText;

    // Fills the packet counts and moves the three texts into the controls.
    void Initialise(BufferSizeDialogControls& controls);
    void OnOk();
    void OnCancel();

private:
    SettingsStore& settings_;
    std::filesystem::path settingsPath_;
    BufferSizeDialogControls* controls_ = nullptr;
};

} // namespace quillet::dialogs
