#pragma once

// CFilterDialog: the "Select Filter" dialog's behaviour, apart from its widgets. It reads
// the remembered state of the "FILTER" section when it is made, sets the controls up by
// the remembered mode, reacts to the field and joining choices, and on OK builds the
// FilterText (two-condition builder or expression language), has the capture session test
// it, and stores the nine values. The widgets sit behind FilterDialogControls, so tests
// drive the whole dialog without pixels.

#include "app/decode/decode_level.h"
#include "app/ui/dialogs/filter_dialog_controls.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillet {
class CaptureSession;
class SettingsStore;
} // namespace quillet

namespace quillet::dialogs {

// The dialog's mode selector (control 1017).
enum FilterMode : std::int32_t {
    ModeNone = -1,
    ModeSimple = 0,
    ModeAdvanced = 1,
};

// The entries of the two protocol boxes as they list them (sorted).
inline constexpr std::array<std::u16string_view, 5> kProtocolBoxEntries = {u"ARP", u"ICMP", u"IP",
                                                                           u"TCP", u"UDP"};

// The remembered values of "FILTER" (without "FilterExpression", which the session keeps).
struct RememberedFilter {
    std::int32_t type = -1;
    std::int32_t field1 = -1;
    std::int32_t is1 = -1;
    std::u16string value1;
    std::int32_t join = -1;
    std::int32_t field2 = -1;
    std::int32_t is2 = -1;
    std::u16string value2;
};

// Reads the eight remembered values in their order; a key that cannot be read keeps its
// default (-1 or empty).
[[nodiscard]] RememberedFilter ReadRememberedFilter(SettingsStore& settings);

class CFilterDialog {
public:
    // Reads the remembered values of "FILTER". `settingsPath` is the file that automatic
    // saving writes after the batched writes of OK.
    CFilterDialog(SettingsStore& settings, std::filesystem::path settingsPath);

    CFilterDialog(const CFilterDialog&) = delete;
    CFilterDialog& operator=(const CFilterDialog&) = delete;

    // The opener's capture session (not owned); set before the dialog is shown.
    void SetSession(CaptureSession* session) { session_ = session; }

    // The dialog's initialisation: fonts, the stored filter, the controls by mode.
    void Initialise(FilterDialogControls& controls);

    // The user confirmed a choice in the row 1 field list (1009), the row 2 field list
    // (1012) or the joining list (1018).
    void OnField1Changed();
    void OnField2Changed();
    void OnJoinChanged();
    // The "Advanced" check box: switches between the two-condition builder and the
    // expression box, keeping what either holds.
    void OnModeToggled(bool advanced);

    // "&Ok": ends the dialog with OK, or leaves it open after a failure.
    void OnOk();
    // "&Cancel" or the cancel key: ends the dialog; nothing is stored.
    void OnCancel();

    // Data exchange in the fixed order: controls into members, members into controls.
    void ReadControls();
    void WriteControls();

    // The members, for the widgets and the tests.
    [[nodiscard]] const std::u16string& FilterText() const { return filterText_; }
    [[nodiscard]] const RememberedFilter& Remembered() const { return remembered_; }
    [[nodiscard]] const std::u16string& RememberedExpression() const {
        return rememberedExpression_;
    }
    [[nodiscard]] std::int32_t Mode() const { return mode_; }
    [[nodiscard]] std::int32_t Field1() const { return field1_; }
    [[nodiscard]] std::int32_t Field2() const { return field2_; }
    [[nodiscard]] std::int32_t Is1() const { return is1_; }
    [[nodiscard]] std::int32_t Is2() const { return is2_; }
    [[nodiscard]] std::int32_t Join() const { return join_; }
    [[nodiscard]] const std::u16string& Value1() const { return value1_; }
    [[nodiscard]] const std::u16string& Value2() const { return value2_; }
    [[nodiscard]] const std::u16string& Protocol1() const { return protocol1_; }
    [[nodiscard]] const std::u16string& Protocol2() const { return protocol2_; }
    [[nodiscard]] const std::u16string& Expression() const { return expression_; }
    [[nodiscard]] std::int32_t TokenCount() const { return tokenCount_; }
    [[nodiscard]] bool Tokenized() const { return tokenized_; }

private:
    void InitialiseSimple();
    void InitialiseAdvanced();
    void ShowModeControls();
    void ShowRow(std::int32_t field, int valueBox, int protocolBox, bool focus);
    bool BuildSimple(std::u16string& result);
    [[nodiscard]] DecodeLevel Level() const;
    bool BuildAdvanced(std::u16string& result);
    void TakeRememberedValues();
    void StoreRememberedValues();
    void WriteProtocolBox(int id, const std::u16string& text);

    SettingsStore& settings_;
    std::filesystem::path settingsPath_;
    CaptureSession* session_ = nullptr;
    FilterDialogControls* controls_ = nullptr;

    std::u16string filterText_;
    RememberedFilter remembered_;
    std::u16string rememberedExpression_;

    std::u16string value2_;
    std::u16string value1_;
    std::u16string expression_;
    std::int32_t field2_ = -1;
    std::int32_t field1_ = -1;
    std::int32_t is1_ = -1;
    std::int32_t is2_ = -1;
    std::int32_t join_ = -1;
    std::int32_t mode_ = -1;
    std::u16string protocol1_;
    std::u16string protocol2_;
    std::int32_t tokenCount_ = 0;
    bool tokenized_ = false;
};

} // namespace quillet::dialogs
