#include "app/ui/command_rules.h"

#include "app/ui/command_ids.h"

namespace quillet::ui {

CommandState CommandRule(int id, const CommandContext& c) {
    const bool idle_with_adapter = c.adapter_chosen && !c.capturing;
    switch (id) {
    case kCmdAbout:
    case kCmdExit:
    case kCmdFontSize:
        return {true, std::nullopt};
    case kCmdClearView:
    case kCmdViewStatistics:
    case kCmdDetailsButton:
        return {c.adapter_chosen, std::nullopt};
    case kCmdViewPacketDetails:
        return {c.adapter_chosen, c.details_shown};
    case kCmdCaptureTo:
    case kCmdStartCapture:
    case kCmdSetBufferSize:
    case kCmdSetFilter:
        return {idle_with_adapter, std::nullopt};
    case kCmdStopCapture:
        return {c.adapter_chosen && c.capturing, std::nullopt};
    case kCmdClearViewOnStart:
        return {!c.capturing, c.clear_view_on_start};
    case kCmdPromiscuousMode:
        return {idle_with_adapter, c.promiscuous};
    case kCmdSounds:
        return {!c.capturing, c.sounds_enabled};
    case kCmdSelectAdapter:
        return {!c.capturing, std::nullopt};
    case kCmdSavePacketsTo:
        return {idle_with_adapter && !c.store_empty, std::nullopt};
    case kCmdEnableFilter:
        return {idle_with_adapter, c.filter_enabled};
    default:
        return {false, std::nullopt};
    }
}

} // namespace quillet::ui
