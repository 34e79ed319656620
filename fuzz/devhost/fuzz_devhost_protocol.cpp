// The driver host's wire decoder over any packet: it never reads outside the
// packet, and whatever it accepts encodes back to the same bytes.

#include "hostwire/host_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace quillet::devmgr::wire;

namespace {

std::vector<std::uint8_t> Again(const Message& m) {
    switch (m.header.type) {
    case MessageType::Hello:
        return Encode(m.header.sequence, m.hello);
    case MessageType::HelloReply:
        return Encode(m.header.sequence, m.helloReply);
    case MessageType::AddLane:
        return Encode(m.header.sequence, m.addLane);
    case MessageType::Call:
        return Encode(m.header.sequence, m.call);
    case MessageType::Reply:
        return Encode(m.header.sequence, m.reply);
    case MessageType::Notice:
        return Encode(m.header.sequence, m.notice);
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that a read past the packet is a read past an allocation.
    std::vector<std::uint8_t> packet(data, data + size);
    Message m;
    if (Decode(packet, m) != DecodeError::None)
        return 0;
    if (Again(m) != packet)
        std::abort();
    return 0;
}
