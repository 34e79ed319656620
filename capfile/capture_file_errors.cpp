#include "capfile/capture_file_errors.h"

#include <cstring>

namespace quillet::capfile {

std::string CaptureFileErrorText(std::uint32_t code) {
    switch (code) {
    case kEmptyFile:
        return "the file is empty";
    case kNotCaptureFile:
        return "not a capture file (neither libpcap nor pcapng format)";
    case kUnsupportedVersion:
        return "unsupported capture file version";
    case kNotEthernet:
        return "the link type is not Ethernet, Linux cooked, raw IP or loopback";
    case kDamagedRecord:
        return "the file is damaged (a length field cannot be right)";
    case kTruncated:
        return "the file ends inside a record (cut short)";
    default:
        break;
    }
    if (IsFormatError(code))
        return "unknown capture file error " + std::to_string(code);
    return std::strerror(static_cast<int>(code));
}

} // namespace quillet::capfile
