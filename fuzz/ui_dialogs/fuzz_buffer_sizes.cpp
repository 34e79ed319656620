// The three texts of the buffer-size dialog, as the opener or the user gives them. A
// text passes only with values inside the limits the checks promise.

#include "app/ui/dialogs/buffer_size_checks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three texts separated by 0xFF bytes, each byte one character.
    std::u16string texts[3];
    int which = 0;
    for (std::size_t i = 0; i < size && which < 3; ++i) {
        if (data[i] == 0xFF)
            ++which;
        else
            texts[which] += static_cast<char16_t>(data[i]);
    }
    using namespace quillet::dialogs;
    (void)PacketCountEntryFor(texts[0]);
    const BufferSizeCheck check = CheckBufferSizes(texts[0], texts[1], texts[2]);
    if (check.values) {
        const BufferSizeValues& v = *check.values;
        if (v.maxPackets < 50 || v.maxPackets > 10000 || v.packetSize < 68 ||
            v.packetSize > 65535 || v.logSizeKb < 0 || v.logSizeKb > 10000 ||
            std::int64_t{v.logSizeKb} * 1024 < v.packetSize || check.message)
            std::abort();
    }
    return 0;
}
