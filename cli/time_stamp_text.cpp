#include "cli/time_stamp_text.h"

namespace quillet::cli {
namespace {

// Appends `value` with at least `width` digits.
void AppendDigits(std::string& out, std::uint64_t value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 24);
    for (int i = n; i < width; ++i)
        out.push_back('0');
    while (n > 0)
        out.push_back(digits[--n]);
}

void AppendClock(std::string& out, std::uint64_t hours, int minutes, int seconds) {
    AppendDigits(out, hours, 2);
    out.push_back(':');
    AppendDigits(out, static_cast<std::uint64_t>(minutes), 2);
    out.push_back(':');
    AppendDigits(out, static_cast<std::uint64_t>(seconds), 2);
}

} // namespace

void TimeStampText::AppendFraction(std::string& out, std::uint32_t nanoseconds) const {
    out.push_back('.');
    if (nano_)
        AppendDigits(out, nanoseconds, 9);
    else
        AppendDigits(out, nanoseconds / 1000, 6);
}

void TimeStampText::AppendSpan(std::string& out, PacketTime from, PacketTime to) const {
    // A packet older than the one before it (files may hold them) shows a
    // span of 0 rather than a wrapped-around one.
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    if (to.seconds > from.seconds ||
        (to.seconds == from.seconds && to.nanoseconds >= from.nanoseconds)) {
        seconds = to.seconds - from.seconds;
        if (to.nanoseconds >= from.nanoseconds) {
            nanoseconds = to.nanoseconds - from.nanoseconds;
        } else {
            --seconds;
            nanoseconds = 1000000000u + to.nanoseconds - from.nanoseconds;
        }
    }
    // A blank first, as the capture tools write their spans.
    out.push_back(' ');
    AppendClock(out, seconds / 3600, static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
    AppendFraction(out, nanoseconds);
}

const std::tm& TimeStampText::Local(std::uint64_t seconds) {
    if (!localKnown_ || seconds != localSeconds_) {
        const auto moment = static_cast<std::time_t>(seconds);
        if (::localtime_r(&moment, &local_) == nullptr)
            local_ = std::tm{};
        localSeconds_ = seconds;
        localKnown_ = true;
    }
    return local_;
}

void TimeStampText::Append(std::string& out, PacketTime time) {
    if (!any_) {
        first_ = time;
        previous_ = time;
        any_ = true;
    }
    switch (form_) {
    case TimeStamp::Omitted:
        break;
    case TimeStamp::TimeOfDay: {
        const std::tm& t = Local(time.seconds);
        AppendClock(out, static_cast<std::uint64_t>(t.tm_hour), t.tm_min, t.tm_sec);
        AppendFraction(out, time.nanoseconds);
        break;
    }
    case TimeStamp::Epoch:
        AppendDigits(out, time.seconds, 1);
        AppendFraction(out, time.nanoseconds);
        break;
    case TimeStamp::DateAndTime: {
        const std::tm& t = Local(time.seconds);
        AppendDigits(out, static_cast<std::uint64_t>(t.tm_year + 1900), 4);
        out.push_back('-');
        AppendDigits(out, static_cast<std::uint64_t>(t.tm_mon + 1), 2);
        out.push_back('-');
        AppendDigits(out, static_cast<std::uint64_t>(t.tm_mday), 2);
        out.push_back(' ');
        AppendClock(out, static_cast<std::uint64_t>(t.tm_hour), t.tm_min, t.tm_sec);
        AppendFraction(out, time.nanoseconds);
        break;
    }
    case TimeStamp::SincePrevious:
        AppendSpan(out, previous_, time);
        break;
    case TimeStamp::SinceFirst:
        AppendSpan(out, first_, time);
        break;
    }
    previous_ = time;
}

} // namespace quillet::cli
