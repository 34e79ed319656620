#pragma once

// One packet into the tool's output, the same way for a file (-r) and for a
// live capture: the list row's texts are decoded where the output or --stats
// needs them (--stats also counts the protocols), then the formatter appends
// the packet.

#include "abi/capture_record.h"
#include "app/decode/decode_level.h"
#include "cli/cli_options.h"
#include "cli/packet_formatter.h"
#include "cli/row_output.h"
#include "cli/shown_packet.h"

#include <cstdint>
#include <span>
#include <string>

namespace quillet::cli {

class PacketPrinter {
public:
    // `formatter` outlives the printer.
    PacketPrinter(const CliOptions& o, PacketFormatter& formatter);

    // Decodes the packet's row where the texts or the counters are needed
    // (otherwise its texts are empty).
    void Decode(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured);
    // Whether Decode decodes anything.
    [[nodiscard]] bool Decodes() const { return rowTexts_ || counts_; }
    // Appends the packet decoded last to `out`; `packet`'s texts are the
    // decoded row's.
    void Append(std::string& out, ShownPacket packet);

private:
    PacketFormatter& formatter_;
    const DecodeLevel level_;
    const bool rowTexts_; // the formatter uses the row's texts
    const bool counts_;   // --stats: the decoders count the protocols
    RowTexts row_;        // kept from one packet to the next
};

} // namespace quillet::cli
