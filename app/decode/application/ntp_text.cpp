#include "app/decode/application/ntp_text.h"

#include "app/decode/application/text_builder.h"

#include <ctime>

namespace quillet {
namespace {

using app_detail::FixedLine;
using app_detail::TextSink;

using Line = FixedLine<kNtpLineCapacity>;

// Seconds from 1900 (NTP's era 0) to 1970.
constexpr std::int64_t kEraOneOffset = 2208988800;

void AppendTwoDigits(TextSink& out, int value) {
    if (value < 10)
        out.Add('0');
    out.Decimal(static_cast<std::uint64_t>(value));
}

// A 32.32 timestamp as a UTC date. Values with the top bit clear are taken
// for era 1 (from 2036 on), as NTP's own clients do.
void AppendTimestamp(TextSink& out, std::uint64_t value) {
    if (value == 0) {
        out.Add("0 (none)");
        return;
    }
    std::uint32_t seconds = static_cast<std::uint32_t>(value >> 32);
    std::int64_t unixSeconds = static_cast<std::int64_t>(seconds) - kEraOneOffset;
    if ((seconds & 0x80000000u) == 0)
        unixSeconds += std::int64_t{1} << 32;
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (gmtime_r(&t, &parts) == nullptr) {
        out.Add("0x").Hex(value, 16);
        return;
    }
    out.Decimal(static_cast<std::uint64_t>(parts.tm_year + 1900)).Add('-');
    AppendTwoDigits(out, parts.tm_mon + 1);
    out.Add('-');
    AppendTwoDigits(out, parts.tm_mday);
    out.Add(' ');
    AppendTwoDigits(out, parts.tm_hour);
    out.Add(':');
    AppendTwoDigits(out, parts.tm_min);
    out.Add(':');
    AppendTwoDigits(out, parts.tm_sec);
    std::uint64_t micros = ((value & 0xffffffffu) * 1000000u) >> 32;
    char digits[7] = "000000";
    for (int i = 5; i >= 0; --i, micros /= 10)
        digits[i] = static_cast<char>('0' + micros % 10);
    out.Add('.').Add(std::string_view(digits, 6)).Add(" UTC");
}

// A 16.16 duration in milliseconds with three decimals.
void AppendShortDuration(TextSink& out, std::uint32_t value) {
    std::uint64_t micros = (static_cast<std::uint64_t>(value) * 1000000u) >> 16;
    out.Decimal(micros / 1000).Add('.');
    std::uint64_t rest = micros % 1000;
    if (rest < 100)
        out.Add('0');
    if (rest < 10)
        out.Add('0');
    out.Decimal(rest).Add(" ms");
}

void AppendReferenceId(TextSink& out, const NtpMessage& ntp) {
    const std::uint8_t* id = ntp.referenceId;
    // Stratum 0 carries a kiss code and stratum 1 the name of its source,
    // both four ASCII characters; higher strata an IPv4 address.
    if (ntp.stratum <= 1) {
        std::size_t n = 4;
        while (n > 0 && id[n - 1] == 0)
            --n;
        out.Add('"').Escaped(id, n).Add('"');
    } else {
        out.IPv4(id);
    }
}

} // namespace

void AppendNtpInfo(const NtpMessage& ntp, TextSink& line) {
    line.Add("NTP v").Decimal(ntp.version).Add(' ').Add(NtpModeName(ntp.mode));
    if (ntp.hasHeader && ntp.stratum != 0)
        line.Add(" stratum ").Decimal(ntp.stratum);
    if (ntp.status == AppStatus::Cut)
        line.Add(" [truncated]");
}

void AppendNtpDetails(const NtpMessage& ntp, DetailLines& lines) {
    Line line;
    lines.Append("NTP Message:");
    line.Add("   Leap indicator: ").Decimal(ntp.leap);
    if (ntp.leap == 3)
        line.Add(" (clock not synchronised)");
    lines.Append(line.View());
    line.Clear();
    line.Add("   Version: ").Decimal(ntp.version);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Mode: ").Decimal(ntp.mode).Add(" (").Add(NtpModeName(ntp.mode)).Add(')');
    lines.Append(line.View());
    if (!ntp.hasHeader) {
        if (ntp.status == AppStatus::Cut)
            lines.Append("   Truncated: the 48-byte header is not all here");
        return;
    }
    line.Clear();
    line.Add("   Stratum: ").Decimal(ntp.stratum);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Poll: ")
        .SignedDecimal(ntp.poll)
        .Add("   Precision: ")
        .SignedDecimal(ntp.precision);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Root delay: ");
    AppendShortDuration(line, ntp.rootDelay);
    line.Add("   Root dispersion: ");
    AppendShortDuration(line, ntp.rootDispersion);
    lines.Append(line.View());
    line.Clear();
    line.Add("   Reference id: ");
    AppendReferenceId(line, ntp);
    lines.Append(line.View());
    struct Stamp {
        std::string_view label;
        std::uint64_t value;
    };
    const Stamp stamps[] = {{"   Reference time: ", ntp.referenceTime},
                            {"   Origin time: ", ntp.originTime},
                            {"   Receive time: ", ntp.receiveTime},
                            {"   Transmit time: ", ntp.transmitTime}};
    for (const Stamp& s : stamps) {
        line.Clear();
        line.Add(s.label);
        AppendTimestamp(line, s.value);
        lines.Append(line.View());
    }
}

} // namespace quillet
