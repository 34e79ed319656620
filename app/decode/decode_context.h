#pragma once

// What every decoder of a frame receives: the captured bytes, the mode and the
// output of that mode.

#include "app/decode/detail_lines.h"
#include "app/decode/packet_row.h"
#include "app/decode/packet_statistics.h"
#include "base/bytes.h"

#include <cstdarg>
#include <cstdint>

namespace quillet {

enum class DecodeMode {
    Summary, // fill the list row
    Detail,  // append detail lines
};

struct DecodeContext {
    // The captured frame: capture start is frame.data(), capture end is
    // frame.data() + frame.size(). No decoder reads at or past capture end.
    ByteView frame;
    DecodeMode mode = DecodeMode::Summary;
    // Summary mode: the row being filled, and the counters to count in
    // (none: count nothing, as for rows re-created from stored packets).
    PacketRow* row = nullptr;
    PacketStatistics* counters = nullptr;
    // Detail mode: the listing being built.
    DetailLines* lines = nullptr;

    void Count(TrafficCounter c) const {
        if (mode == DecodeMode::Summary && counters != nullptr)
            counters->Add(c);
    }
    void SetColumn(int column, std::string_view text) const {
        if (row != nullptr)
            row->SetColumnText(column, text);
    }
    void Append(std::string_view line) const {
        if (lines != nullptr)
            lines->Append(line);
    }
    template <typename... Parts>
    void AppendJoined(const Parts&... parts) const {
        if (lines != nullptr)
            lines->AppendJoined(parts...);
    }
    [[gnu::format(printf, 2, 3)]] void AppendFormat(const char* format, ...) const {
        if (lines == nullptr)
            return;
        va_list args;
        va_start(args, format);
        lines->AppendFormatV(format, args);
        va_end(args);
    }
};

} // namespace quillet
