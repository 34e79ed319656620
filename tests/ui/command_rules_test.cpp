#include "app/ui/command_ids.h"
#include "app/ui/command_rules.h"

#include <gtest/gtest.h>
#include <set>

namespace quillet::ui {
namespace {

std::set<int> EnabledCommands(const CommandContext& context) {
    std::set<int> enabled;
    for (int id : kRuledCommands) {
        if (CommandRule(id, context).enabled) {
            enabled.insert(id);
        }
    }
    return enabled;
}

TEST(CommandRules, BeforeAnAdapterIsChosenOnlyTheAdapterFreeCommandsAreEnabled) {
    const CommandContext context{};
    EXPECT_EQ(EnabledCommands(context),
              (std::set<int>{kCmdAbout, kCmdExit, kCmdClearViewOnStart, kCmdSounds,
                             kCmdSelectAdapter, kCmdFontSize, kCmdOpenCaptureFile, kCmdRecentFiles,
                             kCmdDecodeModern, kCmdTimeOfDay, kCmdTimeSinceFirst,
                             kCmdTimeSincePrevious, kCmdTimeDateAndTime}));
}

// An opened capture file's packets can be looked at, counted, saved and cleared
// without an adapter; capturing still needs one, and nothing opens during a capture.
TEST(CommandRules, AnOpenedFilesPacketsNeedNoAdapter) {
    CommandContext context;
    context.filePackets = true;
    context.storeEmpty = false;
    EXPECT_EQ(EnabledCommands(context), (std::set<int>{kCmdAbout,
                                                       kCmdExit,
                                                       kCmdClearViewOnStart,
                                                       kCmdSounds,
                                                       kCmdSelectAdapter,
                                                       kCmdFontSize,
                                                       kCmdOpenCaptureFile,
                                                       kCmdRecentFiles,
                                                       kCmdClearView,
                                                       kCmdViewPacketDetails,
                                                       kCmdDetailsButton,
                                                       kCmdViewStatistics,
                                                       kCmdSavePacketsTo,
                                                       kCmdFind,
                                                       kCmdFindNext,
                                                       kCmdFindPrevious,
                                                       kCmdDisplayFilter,
                                                       kCmdFollowStream,
                                                       kCmdConversations,
                                                       kCmdGoToPacket,
                                                       kCmdDecodeModern,
                                                       kCmdTimeOfDay,
                                                       kCmdTimeSinceFirst,
                                                       kCmdTimeSincePrevious,
                                                       kCmdTimeDateAndTime}));
    context.adapterChosen = true;
    context.capturing = true;
    EXPECT_FALSE(CommandRule(kCmdOpenCaptureFile, context).enabled);
    EXPECT_FALSE(CommandRule(kCmdRecentFiles, context).enabled);
    EXPECT_FALSE(CommandRule(kCmdSavePacketsTo, context).enabled);
}

TEST(CommandRules, DuringACaptureTheOptionsAndStartingCommandsAreDisabled) {
    CommandContext context;
    context.adapterChosen = true;
    context.capturing = true;
    context.storeEmpty = false;
    EXPECT_EQ(
        EnabledCommands(context),
        (std::set<int>{kCmdStopCapture, kCmdClearView, kCmdViewPacketDetails, kCmdDetailsButton,
                       kCmdViewStatistics, kCmdAbout, kCmdExit, kCmdFontSize, kCmdFind,
                       kCmdFindNext, kCmdFindPrevious, kCmdDisplayFilter, kCmdFollowStream,
                       kCmdConversations, kCmdGoToPacket, kCmdTimeOfDay, kCmdTimeSinceFirst,
                       kCmdTimeSincePrevious, kCmdTimeDateAndTime}));
}

TEST(CommandRules, IdleWithAnAdapterEnablesEverythingButStopAndAnEmptySave) {
    CommandContext context;
    context.adapterChosen = true;
    std::set<int> expected(std::begin(kRuledCommands), std::end(kRuledCommands));
    expected.erase(kCmdStopCapture);
    expected.erase(kCmdSavePacketsTo);
    EXPECT_EQ(EnabledCommands(context), expected);

    context.storeEmpty = false;
    EXPECT_TRUE(CommandRule(kCmdSavePacketsTo, context).enabled);
}

TEST(CommandRules, CheckMarksFollowTheirOptions) {
    struct Case {
        int id;
        bool CommandContext::*flag;
    };
    const Case cases[] = {
        {kCmdClearViewOnStart, &CommandContext::clearViewOnStart},
        {kCmdPromiscuousMode, &CommandContext::promiscuous},
        {kCmdSounds, &CommandContext::soundsEnabled},
        {kCmdEnableFilter, &CommandContext::filterEnabled},
        {kCmdViewPacketDetails, &CommandContext::detailsShown},
    };
    for (const Case& c : cases) {
        for (bool on : {false, true}) {
            CommandContext context;
            context.adapterChosen = true;
            context.*(c.flag) = on;
            const CommandState state = CommandRule(c.id, context);
            ASSERT_TRUE(state.checked.has_value()) << c.id;
            EXPECT_EQ(*state.checked, on) << c.id;
        }
    }
    // The time column's formats: the one chosen is checked, the others not.
    for (int format = 0; format < 4; ++format) {
        CommandContext context;
        context.timeFormat = format;
        for (int id :
             {kCmdTimeOfDay, kCmdTimeSinceFirst, kCmdTimeSincePrevious, kCmdTimeDateAndTime}) {
            EXPECT_EQ(CommandRule(id, context).checked, id - kCmdTimeOfDay == format) << id;
        }
    }
    EXPECT_FALSE(CommandRule(kCmdDetailsButton, CommandContext{}).checked.has_value());
    EXPECT_FALSE(CommandRule(kCmdStartCapture, CommandContext{}).checked.has_value());
}

TEST(CommandRules, UnknownCommandsAreDisabled) {
    EXPECT_FALSE(CommandRule(12345, CommandContext{}).enabled);
    EXPECT_FALSE(CommandRule(kCmdToolsMenu, CommandContext{}).enabled);
}

} // namespace
} // namespace quillet::ui
