#pragma once

// The tool's output, collected in a buffer written out in large blocks, and
// the list row's texts of one packet.

#include "abi/capture_record.h"
#include "app/decode/detail_lines.h"
#include "app/decode/packet_row.h"

#include <cerrno>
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
    // Flushes only once the buffer is full; false when the output could not be written.
    bool FlushWhenFull() { return !Full() || Flush(); }
    [[nodiscard]] bool Failed() const { return failed_; }
    // The output's reader has gone (a closed pipe): the end is a quiet one.
    [[nodiscard]] bool BrokenPipe() const { return failed_ && error_ == EPIPE; }
    // The errno of the failed write.
    [[nodiscard]] int Error() const { return error_; }
    // The text collected so far, for formatters to append to.
    std::string& Text() { return text_; }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    std::FILE* out_;
    const bool flushWhenFull_;
    std::string text_;
    bool failed_ = false;
    int error_ = 0;
};

// Collects the columns FormatPacketRow sets.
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
    std::string info;    // the Info column, where the decoders give one
};

} // namespace quillet::cli
