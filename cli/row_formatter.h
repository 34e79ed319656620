#pragma once

// Rows of text: "[number  ]time [addresses, ]summary[: info]" (or, with
// --rows=classic, the window's "number TAB summary TAB addresses"), then the
// detail lines each behind a TAB (-v, --details) and the dumps of -x, -X, -A.

#include "app/decode/detail_lines.h"
#include "cli/packet_formatter.h"
#include "cli/time_stamp_text.h"

namespace quillet::cli {

class RowFormatter final : public PacketFormatter {
public:
    explicit RowFormatter(const CliOptions& options);
    void Append(std::string& out, const ShownPacket& packet) override;

private:
    void AppendTimeRow(std::string& out, const ShownPacket& packet);
    void AppendClassicRow(std::string& out, const ShownPacket& packet);

    RowStyle rows_;
    DecodeLevel level_;
    bool numbers_;
    bool linkHeader_;
    bool quiet_;
    bool details_;
    int hex_;
    int hexAscii_;
    bool ascii_;
    TimeStamp stamp_;
    TimeStampText time_;
    DetailLines lines_; // kept from one packet to the next
};

} // namespace quillet::cli
