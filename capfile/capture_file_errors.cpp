#include "capfile/capture_file_errors.h"

#include <cstring>

namespace quillet::capfile {

std::string CaptureFileErrorText(std::uint32_t code) {
    switch (code) {
    case EmptyFile:
        return "the file is empty";
    case NotCaptureFile:
        return "not a capture file (neither libpcap nor pcapng format)";
    case UnsupportedVersion:
        return "unsupported capture file version";
    case NotEthernet:
        return "the link type is not Ethernet, Linux cooked, raw IP or loopback";
    case DamagedRecord:
        return "the file is damaged (a length field cannot be right)";
    case Truncated:
        return "the file ends inside a record (cut short)";
    default:
        break;
    }
    if (IsFormatError(code))
        return "unknown capture file error " + std::to_string(code);
    return std::strerror(static_cast<int>(code));
}

} // namespace quillet::capfile
