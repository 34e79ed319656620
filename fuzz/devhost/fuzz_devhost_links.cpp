// The driver host's walk over the kernel's link notices: any datagram, never
// a read outside it, and every name it reports is a whole NUL-free text.

#include "devhost/link_messages.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> datagram(data, data + size);
    for (const auto& change : quillet::devhost::ParseLinkMessages(datagram)) {
        if (change.name.empty() || change.name.find('\0') != std::string::npos ||
            change.name.size() > size)
            std::abort();
    }
    return 0;
}
