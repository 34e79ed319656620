#pragma once

// The tool's output: a packet's row as "number TAB column1 TAB column2" (and
// "TAB info" at the full decoding level), its detail lines each behind one
// TAB, collected in a buffer written out in large blocks.

#include "abi/capture_record.h"
#include "app/decode/decode_level.h"
#include "app/decode/detail_lines.h"
#include "app/decode/packet_row.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace quillet::cli {

class OutputBuffer {
public:
    // `flushWhenFull` false: the owner takes the text out (TakeText) when
    // Full() says so, and writes it itself.
    explicit OutputBuffer(std::FILE* out, bool flushWhenFull = true)
        : out_(out), flushWhenFull_(flushWhenFull) {
        text_.reserve(kFlushAt + 4096);
    }
    ~OutputBuffer() { Flush(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void Append(std::string_view s) {
        text_.append(s);
        if (flushWhenFull_ && Full())
            Flush();
    }
    void Append(char c) { text_.push_back(c); }
    // A 16-bit text in the capture library's 8-bit code page (as ToAnsi).
    void AppendAnsi(std::u16string_view s);
    void AppendNumber(std::uint32_t n);
    void Line(std::string_view s) {
        Append(s);
        Append('\n');
    }
    // False when the output could not be written.
    bool Flush();
    [[nodiscard]] bool Full() const { return text_.size() >= kFlushAt; }
    // Moves the text collected so far into `into` (whose storage it keeps for
    // the next text); nothing is written.
    void TakeText(std::string& into) {
        into.clear();
        into.swap(text_);
    }
    [[nodiscard]] bool Failed() const { return failed_; }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* out_;
    const bool flushWhenFull_;
    std::string text_;
    bool failed_ = false;
};

// Collects the two columns FormatPacketRow sets, and keeps the detail lines'
// storage from one packet to the next.
class RowTexts final : public PacketRow {
public:
    void SetColumnText(int column, std::string_view text) override;
    void Clear() {
        summary.clear();
        mac.clear();
        info.clear();
    }
    std::string summary; // column 1
    std::string mac;     // column 2
    std::string info;    // column 3 (full level)
    DetailLines details;
};

// Formats, counts and prints one packet: its row and, with `details`, its
// detail lines.
void PrintPacket(OutputBuffer& out, std::uint32_t number, const CaptureRecordHeader& header,
                 std::span<const std::uint8_t> captured, bool details, DecodeLevel level,
                 RowTexts& scratch);

} // namespace quillet::cli
