#pragma once

// The texts the capture session and the capture file writer show, exactly as
// the user sees them.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::capture_text {

inline constexpr std::u16string_view kAdapterName = u"Unable to get the adapter name"; // 61207
inline constexpr std::u16string_view kNoMemory =
    u"Not enough memory available for the application. Memory allocation failed."; // 61208
inline constexpr std::u16string_view kUnableToSetMode = u"Unable to set mode";     // 61209
inline constexpr std::u16string_view kFilterNotSet = u"Filter is not set";         // 61210
inline constexpr std::u16string_view kUnableToOpenFile = u"Unable to open file";   // 61211, 61213
inline constexpr std::u16string_view kNoCaptureThread =
    u"Unable to create the capture thread";                                                 // 61212
inline constexpr std::u16string_view kAdapterList = u"Unable to get the list of adapters."; // 61215
inline constexpr std::u16string_view kSelectLogFile = u"Please select the log file.";       // 61216
inline constexpr std::u16string_view kSyntaxError = u"Syntax Error.";                       // 61217
inline constexpr std::u16string_view kNetType = u"Unable to get NetType";                   // 61224
inline constexpr std::u16string_view kNetInfo = u"Unable to get NetInfo";                   // 61225
inline constexpr std::u16string_view kNetMask = u"Unknown NetMask";                         // 61226
inline constexpr std::u16string_view kPromiscuousRefused =
    u"The adapter you selected does not support promiscuous mode operation.";
inline constexpr std::u16string_view kSaveQuestion = u"Do you want to save the captured Packets?";

// "Error opening '%s' adapter. Please, reset your device and try again."
std::u16string AdapterOpenError(std::u16string_view description);
// The message, and on a line of its own why the platform failed when it
// said (libpcap's reason, the driver host's refusal); `reason` is UTF-8.
std::u16string WithReason(std::u16string message, std::string_view reason);
// "%1 packets saved to %2."
std::u16string PacketsSaved(std::uint32_t count, std::u16string_view path);

// The message for a filter refused by the capture library, by its error word
// and message buffer; empty when nothing is to be shown (word 2, empty buffer).
std::u16string FilterErrorText(std::uint32_t errorWord, std::string_view messageBuffer);

} // namespace quillet::capture_text
