#include "app/capture/capture_messages.h"

#include "app/capture/text_convert.h"
#include "platform/kernel/text.h"

namespace quillet::capture_text {

std::u16string AdapterOpenError(std::u16string_view description) {
    std::u16string out = u"Error opening '";
    out += description;
    out += u"' adapter. Please, reset your device and try again.";
    return out;
}

std::u16string WithReason(std::u16string message, std::string_view reason) {
    if (reason.empty())
        return message;
    message += u'\n';
    message += FromUtf8(reason);
    return message;
}

std::u16string PacketsSaved(std::uint32_t count, std::u16string_view path) {
    std::u16string out = DecimalText(count);
    out += u" packets saved to ";
    out += path;
    out += u".";
    return out;
}

std::u16string FilterErrorText(std::uint32_t errorWord, std::string_view messageBuffer) {
    // The buffer is the library's fixed-size message area; its text ends at the
    // first NUL or at the end of the area, whichever comes first.
    const std::size_t end = messageBuffer.find('\0');
    const std::string_view message = messageBuffer.substr(0, end);
    switch (errorWord) {
    case 2:
        return FromAnsi(message);
    case 3:
        return std::u16string(kSyntaxError);
    case 4:
        return std::u16string(kNoMemory);
    case 5:
        return std::u16string(kNetType);
    case 6:
        return std::u16string(kNetInfo);
    case 7:
        return std::u16string(kNetMask);
    default:
        return message.size() >= 2 ? FromAnsi(message) : std::u16string(kSyntaxError);
    }
}

} // namespace quillet::capture_text
