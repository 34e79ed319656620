// A hand-over request line as any process of the user may write it to the
// window's socket: the reading must never fail on it, and what it reads must
// be the request that writing it back gives.

#include "app/ui/hand_over_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto handed = quillet::ui::ParseHandOverRequest(line);
    if (!handed)
        return 0;
    const auto again = quillet::ui::ParseHandOverRequest(quillet::ui::HandOverRequest(*handed));
    if (!again || !(*again == *handed))
        std::abort();
    return 0;
}
