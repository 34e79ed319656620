#pragma once

// The time field a row starts with, in the forms of -t ... -ttttt: the time
// of day ("09:26:53.300000"), seconds since 1970 ("1700000000.300000"), a
// span since the previous or the first packet (" 00:00:01.000250", a blank
// first), the date and time ("2026-01-04 09:26:53.300000"). Local time, as the system's time
// zone says; six digits of the second, nine with --nano.

#include "cli/cli_options.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace quillet::cli {

struct PacketTime {
    std::uint64_t seconds = 0;     // since 1970-01-01 00:00:00 UTC
    std::uint32_t nanoseconds = 0; // within the second
};

class TimeStampText {
public:
    TimeStampText(TimeStamp form, bool nano) : form_(form), nano_(nano) {}

    // Appends the field for the next packet (without a separator); nothing
    // for TimeStamp::Omitted. Packets come in the order they are shown.
    void Append(std::string& out, PacketTime time);

private:
    void AppendFraction(std::string& out, std::uint32_t nanoseconds) const;
    void AppendSpan(std::string& out, PacketTime from, PacketTime to) const;
    // The local broken-down time of `seconds`, worked out once per second.
    const std::tm& Local(std::uint64_t seconds);

    TimeStamp form_;
    bool nano_;
    bool any_ = false;
    PacketTime first_;
    PacketTime previous_;
    std::uint64_t localSeconds_ = 0;
    bool localKnown_ = false;
    std::tm local_{};
};

} // namespace quillet::cli
