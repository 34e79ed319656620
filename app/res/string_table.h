#pragma once

// The application's string table: the fixed texts shown in message boxes and tooltips,
// looked up by number. Texts carrying a value are format strings ("%1", "%s").

#include <QString>

namespace quillet::res {

inline constexpr int kIdsDriverLoadFailed = 61205;
inline constexpr int kIdsNoAdapterName = 61207;
inline constexpr int kIdsOutOfMemory = 61208;
inline constexpr int kIdsUnableToSetMode = 61209;
inline constexpr int kIdsFilterNotSet = 61210;
inline constexpr int kIdsUnableToOpenFile = 61211;
inline constexpr int kIdsNoCaptureThread = 61212;
inline constexpr int kIdsUnableToWriteFile = 61213;
inline constexpr int kIdsNoAdapterList = 61215;
inline constexpr int kIdsSelectLogFile = 61216;
inline constexpr int kIdsSyntaxError = 61217;
inline constexpr int kIdsEnterFilterCondition = 61222;
inline constexpr int kIdsNoNetType = 61224;
inline constexpr int kIdsNoNetInfo = 61225;
inline constexpr int kIdsUnknownNetMask = 61226;
inline constexpr int kIdsTipStartCapture = 61228;
inline constexpr int kIdsTipStopCapture = 61229;
inline constexpr int kIdsTipPacketDetails = 61230;
inline constexpr int kIdsTipStatistics = 61231;
inline constexpr int kIdsTipTools = 61232;
inline constexpr int kIdsTipOptions = 61233;
inline constexpr int kIdsDriverInUse = 61235;

// The first and last number of the table's range.
inline constexpr int kFirstStringId = 61204;
inline constexpr int kLastStringId = 61235;

// The text of string `id`; empty for a number the table does not hold.
QString LoadString(int id);

// The document template string 128: window title, document name, new-file name, two
// filter fields, file type identifier and file type name, separated by "\n".
QString DocumentTemplateString();

// One field of the document template string (0 = window title ... 6 = file type name).
QString DocumentTemplateField(int index);

// The application's name, the title of every message box (with its leading blank).
inline constexpr char16_t kApplicationName[] = u" Quillet";

// The product name and version shown in the About box (dialog 100).
inline constexpr char16_t kProductName[] = u"Quillet";
inline constexpr char16_t kProductVersion[] = u"2.21";

} // namespace quillet::res
