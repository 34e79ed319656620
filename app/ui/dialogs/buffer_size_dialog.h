#pragma once

// CBufferSizeDialog: the "Set buffer size ..." dialog's behaviour, apart from its
// widgets: the hundred packet counts, the checks of OK in their order with their
// messages, and the batched save of the three limits in "OPTIONS".

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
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

inline constexpr int kPacketCountEntries = 100; // 100, 200, ... 10000

inline constexpr std::u16string_view kPacketSizeRangeText =
    u"Packet size must be between 68 and 65535";
inline constexpr std::u16string_view kLogSizeInvalidText = u"Invaild maximum log file size";
inline constexpr std::u16string_view kLogSizeBelowPacketText =
    u"Maximum log file size must be more then capture packet size";
inline constexpr std::u16string_view kLogSizeTooLargeText =
    u"Maximum log file size must be less then 10Mb";

// The decimal text of packet count entry `index` (0 to 99).
[[nodiscard]] std::u16string PacketCountEntry(int index);
// The entry a packet count text selects: the entry equal to it, else entry 0 ("100").
[[nodiscard]] int PacketCountEntryFor(std::u16string_view text);

// The value of a text's leading decimal digits (after blanks and an optional sign) as a
// signed 32-bit number; 0 without digits. Values beyond the 32-bit range saturate.
[[nodiscard]] std::int32_t LeadingNumber(std::u16string_view text);

struct BufferSizeValues {
    std::int32_t maxPackets = 0;
    std::int32_t packetSize = 0;
    std::int32_t logSizeKb = 0;
};

// The outcome of the checks of OK: the values when all pass, else the message to show
// (none for the failures that say nothing).
struct BufferSizeCheck {
    std::optional<BufferSizeValues> values;
    std::optional<std::u16string_view> message;
};

[[nodiscard]] BufferSizeCheck CheckBufferSizes(std::u16string_view packetCount,
                                               std::u16string_view packetSize,
                                               std::u16string_view logSize);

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
