#include "cli/capture_file_set.h"

#include <cerrno>
#include <ctime>

namespace quillet::cli {
namespace {

std::size_t Digits(std::uint32_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

std::string CaptureFileSet::NameFor(PacketTime start, std::uint32_t index) const {
    std::string name = rules_.pattern;
    if (rules_.seconds != 0) {
        const auto moment = static_cast<std::time_t>(start.seconds);
        std::tm local{};
        char text[4096];
        if (::localtime_r(&moment, &local) != nullptr) {
            const std::size_t n = std::strftime(text, sizeof text, rules_.pattern.c_str(), &local);
            if (n > 0)
                name.assign(text, n);
        }
    }
    if (rules_.maxBytes == 0)
        return name;
    if (rules_.fileCount > 1 && rules_.seconds == 0) {
        // The ring's names sort in order: FILE0 ... FILE9, or FILE00 ... FILE11.
        const std::string number = std::to_string(index);
        name.append(Digits(rules_.fileCount - 1) - number.size(), '0');
        return name + number;
    }
    if (rules_.fileCount == 1 && rules_.seconds == 0)
        return name;
    return index == 0 ? name : name + std::to_string(index);
}

bool CaptureFileSet::OpenNext(PacketTime start) {
    if (file_ && !file_->Close()) {
        file_.reset();
        return false;
    }
    file_.reset();
    const std::uint32_t index =
        rules_.fileCount > 0 && rules_.seconds == 0 ? sizeIndex_ % rules_.fileCount : sizeIndex_;
    name_ = NameFor(start, index);
    file_ = CaptureFile::Open(name_, rules_.snapshot, rules_.link);
    if (!file_)
        return false;
    bytes_ = kCaptureFileHeaderSize;
    return true;
}

bool CaptureFileSet::Open(PacketTime start) {
    periodStart_ = start.seconds;
    periodTime_ = start;
    periodFiles_ = 1;
    sizeIndex_ = 0;
    return OpenNext(start);
}

bool CaptureFileSet::Append(const CaptureRecordHeader& header,
                            std::span<const std::uint8_t> captured, PacketTime time) {
    if (finished_ || !file_) {
        errno = EBADF;
        return false;
    }
    if (rules_.seconds != 0 && time.seconds >= periodStart_ + rules_.seconds) {
        if (rules_.fileCount != 0 && periodFiles_ >= rules_.fileCount) {
            finished_ = true;
            return true;
        }
        // The next period starts where this one's time says, whole periods
        // on from the first.
        periodStart_ += (time.seconds - periodStart_) / rules_.seconds * rules_.seconds;
        periodTime_ = time;
        ++periodFiles_;
        sizeIndex_ = 0;
        if (!OpenNext(time))
            return false;
    } else if (rules_.maxBytes != 0 && bytes_ > rules_.maxBytes) {
        ++sizeIndex_;
        if (!OpenNext(periodTime_))
            return false;
    }
    if (!file_->Append(header, captured, rules_.flushEachPacket))
        return false;
    bytes_ += kCaptureFileRecordHeaderSize + captured.size();
    return true;
}

bool CaptureFileSet::Flush() {
    return !file_ || file_->Flush();
}

bool CaptureFileSet::Close() {
    if (!file_)
        return true;
    const bool closed = file_->Close();
    file_.reset();
    return closed;
}

} // namespace quillet::cli
