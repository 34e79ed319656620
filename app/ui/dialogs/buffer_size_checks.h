#pragma once

// The limits of the buffer-size dialog: the hundred packet counts, the reading of the
// boxes' digits, and the checks of OK in their order with their messages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::dialogs {

inline constexpr int kPacketCountEntries = 100; // 100, 200, ... 10000

inline constexpr std::u16string_view kPacketSizeRangeText =
    u"Packet size must be between 68 and 65535";
inline constexpr std::u16string_view kLogSizeInvalidText = u"Invaild maximum log file size";
inline constexpr std::u16string_view kLogSizeBelowPacketText =
    u"Maximum log file size must be more then capture packet size";
inline constexpr std::u16string_view kLogSizeTooLargeText =
    u"Maximum log file size must be less then 10Mb";

// The decimal text of packet count entry `index` (0 to 99).
[[nodiscard]] std::u16string PacketCountEntry(int index);
// The entry a packet count text selects: the entry equal to it, else entry 0 ("100").
[[nodiscard]] int PacketCountEntryFor(std::u16string_view text);

// The value of a text's leading decimal digits (after blanks and an optional sign) as a
// signed 32-bit number; 0 without digits. Values beyond the 32-bit range saturate.
[[nodiscard]] std::int32_t LeadingNumber(std::u16string_view text);

struct BufferSizeValues {
    std::int32_t maxPackets = 0;
    std::int32_t packetSize = 0;
    std::int32_t logSizeKb = 0;
};

// The outcome of the checks of OK: the values when all pass, else the message to show
// (none for the failures that say nothing).
struct BufferSizeCheck {
    std::optional<BufferSizeValues> values;
    std::optional<std::u16string_view> message;
};

[[nodiscard]] BufferSizeCheck CheckBufferSizes(std::u16string_view packetCount,
                                               std::u16string_view packetSize,
                                               std::u16string_view logSize);

} // namespace quillet::dialogs
