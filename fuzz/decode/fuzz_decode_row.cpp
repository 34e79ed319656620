// FormatPacketRow on arbitrary frames with arbitrary captured and wire lengths.

#include "app/decode/format_packet_row.h"
#include "fuzz/decode/fuzz_input.h"

namespace {

struct DiscardingRow : quillet::PacketRow {
    std::size_t total = 0;
    void SetColumnText(int column, std::string_view text) override {
        if (column != quillet::kSummaryColumn && column != quillet::kMacColumn)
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
    std::optional<quillet::fuzz::FuzzFrame> frame = quillet::fuzz::ReadFuzzFrame(data, size);
    if (!frame)
        return 0;
    DiscardingRow row;
    quillet::PacketStatistics counters;
    quillet::FormatPacketRow(frame->header, frame->bytes, row, &counters);
    return 0;
}
