#pragma once

// The fields of each layer that the frame-layer walk found: every read is
// bounds-checked against the captured bytes, and a layer cut short sets what
// it holds.

#include "app/decode/frame_layers.h"
#include "base/bytes.h"
#include "cli/fields/frame_fields.h"

#include <cstdint>
#include <string_view>

namespace quillet::cli::fields {

// "eth:ip:tcp", built layer by layer.
class ProtocolList {
public:
    void Add(std::string_view layer);
    [[nodiscard]] std::string_view Text() const { return {text_, length_}; }

private:
    char text_[96] = {};
    std::size_t length_ = 0;
};

struct Walk {
    FrameFields& fields;
    ProtocolList protocols;
};

// What a transport hands to the application layer.
struct TransportPayload {
    bool tcp = false;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    ByteView data;
};

void SetLinkFields(Walk& walk, const FrameLayers& layers, ByteView frame);
void SetNetworkFields(Walk& walk, const FrameLayers& layers, ByteView frame);
void SetTransportFields(Walk& walk, const FrameLayers& layers, ByteView frame);
void SetApplicationFields(Walk& walk, const TransportPayload& payload);

// Texts of addresses, written into `out`; return the length.
std::size_t HardwareAddressText(const std::uint8_t* address, char* out); // 17 bytes
std::size_t IPv4Text(const std::uint8_t* address, char* out);            // 15 bytes

} // namespace quillet::cli::fields
