#pragma once

// Command numbers of the main frame's menus and picture buttons. They are part of the
// program's interface: the capture thread asks for Stop Capture by number.

namespace quillet::ui {

inline constexpr int kCmdStartCapture = 32771;
inline constexpr int kCmdStopCapture = 32772;
inline constexpr int kCmdViewStatistics = 32773;
inline constexpr int kCmdViewPacketDetails = 32774;
inline constexpr int kCmdSetFilter = 32776;
inline constexpr int kCmdSetBufferSize = 32777;
inline constexpr int kCmdPromiscuousMode = 32778;
inline constexpr int kCmdSavePacketsTo = 32783;
inline constexpr int kCmdClearView = 32784;
inline constexpr int kCmdEnableFilter = 32785;
inline constexpr int kCmdClearViewOnStart = 32787;
inline constexpr int kCmdCaptureTo = 32788;
inline constexpr int kCmdSounds = 32793;
inline constexpr int kCmdSelectAdapter = 32794;
inline constexpr int kCmdDetailsButton = 32797;
inline constexpr int kCmdToolsMenu = 32802;
inline constexpr int kCmdOptionsMenu = 32805;
inline constexpr int kCmdFontSize = 32808;
// An addition beside the system's commands: opens a capture file into the store.
inline constexpr int kCmdOpenCaptureFile = 32820;
// An addition: the full decoding level on or off (the classic level).
inline constexpr int kCmdDecodeModern = 32821;
// Additions beside the system's commands: the analysis of the kept packets.
inline constexpr int kCmdFind = 32840;
inline constexpr int kCmdFindNext = 32841;
inline constexpr int kCmdFindPrevious = 32842;
inline constexpr int kCmdDisplayFilter = 32843;
inline constexpr int kCmdFollowStream = 32844;
inline constexpr int kCmdConversations = 32845;
// An addition beside the system's commands: selects the packet of a number typed in.
inline constexpr int kCmdGoToPacket = 32850;
// An addition beside the system's commands: the files opened or saved lately.
inline constexpr int kCmdRecentFiles = 32851;
// Additions beside the system's commands: how the packet list's time column shows
// the capture times (one of the four is checked).
inline constexpr int kCmdTimeOfDay = 32860;
inline constexpr int kCmdTimeSinceFirst = 32861;
inline constexpr int kCmdTimeSincePrevious = 32862;
inline constexpr int kCmdTimeDateAndTime = 32863;
inline constexpr int kCmdAbout = 57664;
inline constexpr int kCmdExit = 57665;

// Control ids of the frame and the view.
inline constexpr int kIdCommandBar = 59392;
inline constexpr int kIdPacketList = 1000;
inline constexpr int kIdDetailsList = 1028;
inline constexpr int kIdGroupFrame = 1040;
inline constexpr int kIdProgressBar = 1038;
inline constexpr int kIdSplitterBar = 10072;

// The notification icon's identifier and callback message.
inline constexpr int kTrayIconId = 13572;
inline constexpr int kTrayCallbackMessage = 13572;

// The driver's resume notice to the view (WM_USER + 1).
inline constexpr unsigned kPowerUpMessage = 0x0401;

// Swallowed by the view without action.
inline constexpr unsigned kIgnoredMessage = 0x03FF;

} // namespace quillet::ui
