#include "app/ui/dialogs/adapter_dialog.h"

#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "quillutl/capture_library.h"

#include <utility>

namespace quillet::dialogs {

CAdapterDialog::CAdapterDialog(SettingsStore& settings, std::filesystem::path settingsPath,
                               std::shared_ptr<quillutl::CaptureLibrary> library)
    : settings_(settings), settingsPath_(std::move(settingsPath)), library_(std::move(library)) {}

void CAdapterDialog::Initialise(AdapterDialogControls& controls, int screenHeight) {
    controls_ = &controls;
    controls.SetPromptFontPixels(screenHeight >= kTallScreenHeight ? 11 : 10);
    Result<std::int32_t> defaultAdapter =
        settings_.GetInt32(settings::kOptions, settings::kDefaultAdapter);
    controls.SetChecked(defaultAdapter && *defaultAdapter != 0);
    controls.FocusOk();
}

void CAdapterDialog::OnSize(int screenWidth, int screenHeight) {
    if (screenHeight == lastScreenHeight_ && screenHeight != 0)
        return;
    lastScreenHeight_ = screenHeight;
    FillList();
    layout_ = LayoutAdapterDialog(screenWidth, screenHeight, adapterCount_);
    controls_->PlaceControls(layout_);
}

void CAdapterDialog::FillList() {
    std::vector<char16_t> buffer(quillutl::kAdapterNamesCharacters, u'\0');
    std::uint32_t size = quillutl::kAdapterNamesCharacters;
    if (!library_ || !library_->PacketGetAdapterNames(buffer.data(), &size)) {
        controls_->ShowMessage(kNoAdapterListText);
        return;
    }
    RemoveAllItems();
    const std::vector<AdapterEntry> entries = ParseAdapterList(buffer);
    for (const AdapterEntry& entry : entries) {
        controls_->AppendItem(entry.description);
        itemNames_.push_back(entry.name);
    }
    adapterCount_ = static_cast<int>(entries.size());
}

void CAdapterDialog::RemoveAllItems() {
    controls_->RemoveAllItems();
    itemNames_.clear();
}

void CAdapterDialog::OnCheckboxClicked() {
    (void)settings_.SetInt32(settings::kOptions, settings::kDefaultAdapter,
                             controls_->Checked() ? 1 : 0);
}

void CAdapterDialog::OnOk() {
    const int item = controls_->SelectedItem();
    if (item < 0 || item >= static_cast<int>(itemNames_.size())) {
        controls_->ShowMessage(kSelectAdapterFirstText);
        return;
    }
    chosenName_ = itemNames_[static_cast<std::size_t>(item)];
    chosenDescription_ = controls_->ItemText(item).substr(0, kChosenDescriptionMax);
    if (controls_->Checked()) {
        (void)settings_.DisableAutoSave();
        (void)settings_.SetText16(settings::kOptions, settings::kAdapterName, chosenName_);
        (void)settings_.SetText16(settings::kOptions, settings::kAdapterDescription,
                                  chosenDescription_);
        (void)settings_.EnableAutoSave(settingsPath_);
        (void)settings_.Save(settingsPath_);
    }
    RemoveAllItems();
    controls_->EndDialog(true);
}

void CAdapterDialog::OnCancel() {
    if (controls_ != nullptr) {
        RemoveAllItems();
        controls_->EndDialog(false);
    }
}

bool CAdapterDialog::GetChosenAdapter(std::u16string& name, std::u16string& description) const {
    name = chosenName_;
    description = chosenDescription_;
    return true;
}

} // namespace quillet::dialogs
