#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/decode/packet_row.h"
#include "app/res/string_table.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_table.h"
#include "app/ui/analysis/filtered_packet_model.h"
#include "app/ui/command_ids.h"
#include "app/ui/dialog_launcher.h"
#include "app/ui/packet_list_refill.h"
#include "app/ui/quillet_view.h"
#include "app/ui/user_prompts.h"

#include <QTableView>

namespace quillet::ui {

void CQuilletView::WriteOption(std::string_view key, bool on) {
    (void)env_.settings->SetInt32(settings::kOptions, key, on ? 1 : 0);
}

void CQuilletView::ToggleOption(int commandId, bool& flag, std::string_view key) {
    flag = !flag;
    WriteOption(key, flag);
    if (frame_ != nullptr) {
        frame_->SetToggleImage(commandId, flag);
    }
}

void CQuilletView::PromiscuousModeCommand() {
    if (!capturing_) {
        ToggleOption(kCmdPromiscuousMode, promiscuous_, settings::kPromiscuousMode);
        session_->SetPromiscuous(promiscuous_);
    }
}

void CQuilletView::ClearViewOnStartCommand() {
    ToggleOption(kCmdClearViewOnStart, clearViewOnStart_, settings::kClearViewOnStart);
    session_->SetClearViewOnStart(clearViewOnStart_);
}

void CQuilletView::SoundsCommand() {
    ToggleOption(kCmdSounds, soundsEnabled_, settings::kSoundsEnabled);
    session_->Flags().soundsEnabled.store(soundsEnabled_);
}

void CQuilletView::DecodeModernCommand() {
    decodeModern_ = !decodeModern_;
    const DecodeLevel level = decodeModern_ ? DecodeLevel::Full : DecodeLevel::Classic;
    WriteDecodeLevel(*env_.settings, level);
    session_->Flags().decodeLevel.store(level);
    packetList_->setColumnHidden(kInfoColumn, !decodeModern_);
    if (filteredList_ != nullptr) {
        filteredModel_->SetDecodeLevel(level);
        filteredList_->setColumnHidden(kInfoColumn, !decodeModern_);
    }
    if (frame_ != nullptr) {
        frame_->SetToggleImage(kCmdDecodeModern, decodeModern_);
    }
    // The kept packets' rows and the shown packet's lines are made again at
    // the new level; the live list's rows follow with the next packets.
    if (detailsShown_) {
        refill_->Finish();
        ShowDetailsPane();
    }
}

void CQuilletView::EnableFilterCommand() {
    if (filterEnabled_) {
        filterEnabled_ = false;
    } else if (session_->ReadStoredFilter().empty()) {
        ShowMessage(this, res::LoadString(res::kIdsFilterNotSet));
        filterEnabled_ = false;
    } else {
        filterEnabled_ = true;
    }
    WriteOption(settings::kFilterEnabled, filterEnabled_);
    session_->SetFilterEnabled(filterEnabled_);
    if (frame_ != nullptr) {
        frame_->SetToggleImage(kCmdEnableFilter, filterEnabled_);
    }
}

void CQuilletView::SetFilterCommand() {
    if (capturing_) {
        return;
    }
    Dialogs().RunFilterDialog(this, *session_, DialogEnv());
}

} // namespace quillet::ui
