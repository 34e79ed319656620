#include "app/ui/command_rules.h"

#include "app/ui/command_ids.h"

namespace quillet::ui {

CommandState CommandRule(int id, const CommandContext& c) {
    const bool idleWithAdapter = c.adapterChosen && !c.capturing;
    // An opened file's packets stand for an adapter for the commands that only look at
    // the store.
    const bool havePackets = c.adapterChosen || c.filePackets;
    switch (id) {
    case kCmdAbout:
    case kCmdExit:
    case kCmdFontSize:
        return {true, std::nullopt};
    case kCmdClearView:
    case kCmdViewStatistics:
    case kCmdDetailsButton:
        return {havePackets, std::nullopt};
    case kCmdViewPacketDetails:
        return {havePackets, c.detailsShown};
    case kCmdOpenCaptureFile:
    case kCmdRecentFiles:
        return {!c.capturing, std::nullopt};
    case kCmdFind:
    case kCmdFindNext:
    case kCmdFindPrevious:
    case kCmdDisplayFilter:
    case kCmdFollowStream:
    case kCmdConversations:
    case kCmdGoToPacket:
        return {havePackets, std::nullopt};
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
        return {havePackets && !c.capturing && !c.storeEmpty, std::nullopt};
    case kCmdEnableFilter:
        return {idleWithAdapter, c.filterEnabled};
    case kCmdDecodeModern:
        return {!c.capturing, c.decodeModern};
    case kCmdTimeOfDay:
    case kCmdTimeSinceFirst:
    case kCmdTimeSincePrevious:
    case kCmdTimeDateAndTime:
        return {true, c.timeFormat == id - kCmdTimeOfDay};
    default:
        return {false, std::nullopt};
    }
}

} // namespace quillet::ui
