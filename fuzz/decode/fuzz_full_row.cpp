// FormatPacketRow at the full level on arbitrary frames of every link kind,
// with arbitrary captured and wire lengths: the layer walk, the VLAN, IPv6
// and ICMPv6 summaries and the Info column.

#include "app/decode/format_packet_row.h"
#include "fuzz/decode/fuzz_input.h"

namespace {

struct DiscardingRow : quillet::PacketRow {
    std::size_t total = 0;
    void SetColumnText(int column, std::string_view text) override {
        if (column != quillet::kSummaryColumn && column != quillet::kMacColumn &&
            column != quillet::kInfoColumn)
            __builtin_trap();
        total += text.size();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillet::SetHostNameResolver(&quillet::fuzz::FuzzResolver);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    std::optional<quillet::fuzz::FuzzFrame> frame =
        quillet::fuzz::ReadFuzzFrame(data + 1, size - 1);
    if (!frame)
        return 0;
    // The first byte picks the link kind; unknown codes read as Ethernet.
    frame->header.link = quillet::LinkKindOfCode(data[0] & 0x0f);
    DiscardingRow row;
    quillet::PacketStatistics counters;
    quillet::FormatPacketRow(frame->header, frame->bytes, row, &counters,
                             quillet::DecodeLevel::Full);
    return 0;
}
