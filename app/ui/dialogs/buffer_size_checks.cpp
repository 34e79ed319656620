#include "app/ui/dialogs/buffer_size_checks.h"

#include "app/ui/dialogs/text_match.h"

#include <algorithm>
#include <limits>
#include <string>

namespace quillet::dialogs {
namespace {

constexpr std::int32_t kMinPackets = 50;
constexpr std::int32_t kMaxPackets = 10000;
constexpr std::int32_t kMinPacketSize = 68;
constexpr std::int32_t kMaxPacketSize = 65535;
constexpr std::int32_t kMaxLogSizeKb = 10000;

} // namespace

std::u16string PacketCountEntry(int index) {
    const std::string digits = std::to_string((index + 1) * 100);
    return std::u16string(digits.begin(), digits.end());
}

// Only a whole entry selects it: a limit of 150 must not become the entry 1500 that
// merely begins with its digits.
int PacketCountEntryFor(std::u16string_view text) {
    for (int i = 0; i < kPacketCountEntries; ++i) {
        const std::u16string entry = PacketCountEntry(i);
        if (entry.size() == text.size() && BeginsWithNoCase(entry, text))
            return i;
    }
    return 0;
}

std::int32_t LeadingNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

BufferSizeCheck CheckBufferSizes(std::u16string_view packetCount, std::u16string_view packetSize,
                                 std::u16string_view logSize) {
    BufferSizeCheck check;
    if (packetCount.empty())
        return check;
    const std::int32_t count = LeadingNumber(packetCount);
    if (count < kMinPackets || count > kMaxPackets)
        return check;
    if (packetSize.empty())
        return check;
    const std::int32_t size = LeadingNumber(packetSize);
    if (size < kMinPacketSize || size > kMaxPacketSize) {
        check.message = kPacketSizeRangeText;
        return check;
    }
    if (logSize.empty())
        return check;
    const std::int32_t log = LeadingNumber(logSize);
    if (log < 0) {
        check.message = kLogSizeInvalidText;
        return check;
    }
    // In 64 bits: a large log size times 1024 must not wrap below the packet size.
    if (std::int64_t{log} * 1024 < size) {
        check.message = kLogSizeBelowPacketText;
        return check;
    }
    if (log > kMaxLogSizeKb) {
        check.message = kLogSizeTooLargeText;
        return check;
    }
    check.values = BufferSizeValues{count, size, log};
    return check;
}

} // namespace quillet::dialogs
