#pragma once

// CAdapterDialog: the adapter selection dialog's behaviour, apart from its widgets. It
// lists the adapters that the capture library reports, lays the controls out by screen
// size, writes "DefaultAdapter" when the checkbox is clicked and, on OK with the checkbox
// set, "AdapterName" and "AdapterDescription".

#include "app/ui/dialogs/adapter_list.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {
class SettingsStore;
namespace quillutl {
class CaptureLibrary;
} // namespace quillutl
} // namespace quillet

namespace quillet::dialogs {

// Control ids of template 142.
inline constexpr int kAdapterIcon = 1042;
inline constexpr int kAdapterPrompt = 1043;
inline constexpr int kAdapterList = 1000;
inline constexpr int kAdapterCheckbox = 1051;
inline constexpr int kAdapterOk = 3;
inline constexpr int kAdapterCancel = 2;

// The longest description taken from a list item (a 64-character buffer).
inline constexpr std::size_t kChosenDescriptionMax = 63;

inline constexpr std::u16string_view kNoAdapterListText = u"Unable to get the list of adapters.";
inline constexpr std::u16string_view kSelectAdapterFirstText = u"Please, select an adapter first.";

class AdapterDialogControls {
public:
    virtual ~AdapterDialogControls() = default;
    virtual void RemoveAllItems() = 0;
    // Appends an item with image 0.
    virtual void AppendItem(std::u16string_view text) = 0;
    // The first selected item, -1 for none.
    [[nodiscard]] virtual int SelectedItem() = 0;
    [[nodiscard]] virtual std::u16string ItemText(int index) = 0;
    [[nodiscard]] virtual bool Checked() = 0;
    virtual void SetChecked(bool checked) = 0;
    // The prompt's character height in pixels (the checkbox's is 11, bold).
    virtual void SetPromptFontPixels(int pixels) = 0;
    virtual void PlaceControls(const AdapterDialogLayout& layout) = 0;
    virtual void FocusOk() = 0;
    virtual void ShowMessage(std::u16string_view text) = 0;
    virtual void EndDialog(bool ok) = 0;
};

class CAdapterDialog {
public:
    CAdapterDialog(SettingsStore& settings, std::filesystem::path settingsPath,
                   std::shared_ptr<quillutl::CaptureLibrary> library);

    CAdapterDialog(const CAdapterDialog&) = delete;
    CAdapterDialog& operator=(const CAdapterDialog&) = delete;

    // Fonts, list style, the checkbox from "DefaultAdapter", the focus on "Ok".
    void Initialise(AdapterDialogControls& controls, int screenHeight);
    // A size message with the screen's current size: refills the list and lays the
    // controls out when the height changed (or on the first one).
    void OnSize(int screenWidth, int screenHeight);
    // Writes "DefaultAdapter" from the checkbox's new state at once.
    void OnCheckboxClicked();
    void OnOk();
    void OnCancel();

    // The chosen name and description (empty until OK); always true.
    bool GetChosenAdapter(std::u16string& name, std::u16string& description) const;

    [[nodiscard]] int AdapterCount() const { return adapterCount_; }
    // The names attached to the list's items, in item order.
    [[nodiscard]] const std::vector<std::u16string>& ItemNames() const { return itemNames_; }
    [[nodiscard]] const AdapterDialogLayout& Layout() const { return layout_; }

private:
    void FillList();
    void RemoveAllItems();

    SettingsStore& settings_;
    std::filesystem::path settingsPath_;
    std::shared_ptr<quillutl::CaptureLibrary> library_;
    AdapterDialogControls* controls_ = nullptr;
    std::u16string chosenName_;
    std::u16string chosenDescription_;
    int lastScreenHeight_ = 0;
    int adapterCount_ = 0;
    std::vector<std::u16string> itemNames_;
    AdapterDialogLayout layout_;
};

} // namespace quillet::dialogs
