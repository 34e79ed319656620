#pragma once

// Resource numbers of the application: icons, bitmaps, the toolbar, dialogs and the
// document template. The numbers are part of the program's interface (menus name their
// images by number, the statistics and adapter dialogs load icons by number).

namespace quillet::res {

// Icon 128 (the program's own icon), toolbar 128 and the document template string 128.
inline constexpr int kMainFrame = 128;

// Dialogs.
inline constexpr int kAboutDialog = 100;
inline constexpr int kViewForm = 101;

// Icons.
inline constexpr int kIconAdapterDialog = 162;
inline constexpr int kIconEthernet = 163;
inline constexpr int kIconRoot = 164;
inline constexpr int kIconProtocol = 165;
inline constexpr int kIconTotals = 166;
inline constexpr int kIconFilterDialog = 167;
inline constexpr int kIconBufferDialog = 168;

// Menu bitmaps.
inline constexpr int kBitmapExit = 171;
inline constexpr int kBitmapAbout = 172;
inline constexpr int kBitmapStop = 173;
inline constexpr int kBitmapStart = 174;
inline constexpr int kBitmapDetails = 175;
inline constexpr int kBitmapStatistics = 176;
inline constexpr int kBitmapFile = 177;
inline constexpr int kBitmapClear = 178;
inline constexpr int kBitmapFilter = 179;
inline constexpr int kBitmapAdapter = 180;
inline constexpr int kBitmapCheckOff = 181;
inline constexpr int kBitmapCheckOn = 182;
inline constexpr int kBitmapHelp = 183;
inline constexpr int kBitmapBufferSize = 184;

// Toolbar 128 holds one 16 x 15 image per picture button, in button order.
inline constexpr int kToolbarImageWidth = 16;
inline constexpr int kToolbarImageHeight = 15;
inline constexpr int kToolbarStart = 0;
inline constexpr int kToolbarStop = 1;
inline constexpr int kToolbarDetails = 2;
inline constexpr int kToolbarStatistics = 3;
inline constexpr int kToolbarFont = 4;
inline constexpr int kToolbarImageCount = 5;

} // namespace quillet::res
