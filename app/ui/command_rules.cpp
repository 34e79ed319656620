#include "app/ui/command_rules.h"

#include "app/ui/command_ids.h"

namespace quillet::ui {

CommandState CommandRule(int id, const CommandContext& c) {
    const bool idleWithAdapter = c.adapterChosen && !c.capturing;
    switch (id) {
    case kCmdAbout:
    case kCmdExit:
    case kCmdFontSize:
        return {true, std::nullopt};
    case kCmdClearView:
    case kCmdViewStatistics:
    case kCmdDetailsButton:
        return {c.adapterChosen, std::nullopt};
    case kCmdViewPacketDetails:
        return {c.adapterChosen, c.detailsShown};
    case kCmdCaptureTo:
    case kCmdStartCapture:
    case kCmdSetBufferSize:
    case kCmdSetFilter:
        return {idleWithAdapter, std::nullopt};
    case kCmdStopCapture:
        return {c.adapterChosen && c.capturing, std::nullopt};
    case kCmdClearViewOnStart:
        return {!c.capturing, c.clearViewOnStart};
    case kCmdPromiscuousMode:
        return {idleWithAdapter, c.promiscuous};
    case kCmdSounds:
        return {!c.capturing, c.soundsEnabled};
    case kCmdSelectAdapter:
        return {!c.capturing, std::nullopt};
    case kCmdSavePacketsTo:
        return {idleWithAdapter && !c.storeEmpty, std::nullopt};
    case kCmdEnableFilter:
        return {idleWithAdapter, c.filterEnabled};
    default:
        return {false, std::nullopt};
    }
}

} // namespace quillet::ui
